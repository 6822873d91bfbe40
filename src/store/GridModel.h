#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

// The data of one list window: per column its field (the hidden first row of the grid
// convention: a column of the source, a lookup "field:table:key column:value column", "Cor"
// for a colour, or empty) and a title (the header), per row the cell texts with colours.
// Columns left of the "序号" column are hidden; record IDs live there. The tag names the
// source: a table, or a complete SQL statement when it contains a space.
// The current row and the selected row range live here as well, so the operations work
// headless; forms show the model through GridView, which mirrors the selection.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Colours are opaque ARGB values (0 = none), read by GridView.
    enum Role { FieldRole = Qt::UserRole + 1, BackgroundArgbRole, ForegroundArgbRole };

    struct Row {
        QStringList cells;
        QList<quint32> background;  // empty, or one entry per column
        quint32 foreground = 0;
    };

    explicit GridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces the columns and drops every row.
    void SetColumns(const QStringList& fields, const QStringList& titles, int hiddenColumns);
    const QStringList& Fields() const { return fields_; }
    const QStringList& Titles() const { return titles_; }
    QString Field(int column) const { return fields_.value(column); }
    QString Title(int column) const { return titles_.value(column); }
    void SetTitle(int column, const QString& title);
    int ColumnOfField(const QString& field) const;
    // A title without the sort markers "△"/"▽".
    static QString BareTitle(QString title);
    // Compares bare titles; -1 when absent.
    int ColumnOfTitle(const QString& title) const;
    int HiddenColumnCount() const { return hiddenColumns_; }
    bool IsColumnHidden(int column) const { return column < hiddenColumns_; }
    Qt::Alignment ColumnAlignment(int column) const;
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    bool IsRightAligned(int column) const;

    const QString& Tag() const { return tag_; }
    void SetTag(const QString& tag) { tag_ = tag; }

    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    quint32 Background(int row, int column) const;
    void SetBackground(int row, int column, quint32 argb);
    void SetRowForeground(int row, quint32 argb);

    void AppendRow(const QStringList& cells);
    // Replaces every row at once: one reset instead of a signal per row.
    void SetRows(QList<Row> rows);
    void ClearRows() { SetRows({}); }
    void RemoveRows(int first, int last);
    void SwapRows(int a, int b);
    // order[i] is the old index of the row that moves to position i. The current row moves
    // with its record.
    void ReorderRows(const QList<int>& order);

    // The current row and the other end of the selected range; -1 when nothing is selected.
    int CurrentRow() const { return current_; }
    int SelectionFirst() const { return std::min(current_, selectionEnd_); }
    int SelectionLast() const { return std::max(current_, selectionEnd_); }
    void SetSelection(int current, int selectionEnd);

Q_SIGNALS:
    // The logic moved the current row or the selection; views follow.
    void selectionMoved();

private:
    void ClampSelection();

    QStringList fields_;
    QStringList titles_;
    QList<Qt::Alignment> alignment_;
    int hiddenColumns_ = 0;
    QString tag_;
    QList<Row> rows_;
    int current_ = -1;
    int selectionEnd_ = -1;
};
