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
    void setColumns(const QStringList& fields, const QStringList& titles, int hiddenColumns);
    const QStringList& fields() const { return fields_; }
    const QStringList& titles() const { return titles_; }
    QString field(int column) const { return fields_.value(column); }
    QString title(int column) const { return titles_.value(column); }
    void setTitle(int column, const QString& title);
    int columnOfField(const QString& field) const;
    // A title without the sort markers "△"/"▽".
    static QString bareTitle(QString title);
    // Compares bare titles; -1 when absent.
    int columnOfTitle(const QString& title) const;
    int hiddenColumnCount() const { return hiddenColumns_; }
    bool isColumnHidden(int column) const { return column < hiddenColumns_; }
    Qt::Alignment columnAlignment(int column) const;
    void setColumnAlignment(int column, Qt::Alignment alignment);
    bool isRightAligned(int column) const;

    const QString& tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    QString text(int row, int column) const;
    void setText(int row, int column, const QString& text);
    quint32 background(int row, int column) const;
    void setBackground(int row, int column, quint32 argb);
    void setRowForeground(int row, quint32 argb);

    void appendRow(const QStringList& cells);
    // Replaces every row at once: one reset instead of a signal per row.
    void setRows(QList<Row> rows);
    void clearRows() { setRows({}); }
    void removeRows(int first, int last);
    void swapRows(int a, int b);
    // order[i] is the old index of the row that moves to position i. The current row moves
    // with its record.
    void reorderRows(const QList<int>& order);

    // The current row and the other end of the selected range; -1 when nothing is selected.
    int currentRow() const { return current_; }
    int selectionFirst() const { return std::min(current_, selectionEnd_); }
    int selectionLast() const { return std::max(current_, selectionEnd_); }
    void setSelection(int current, int selectionEnd);

Q_SIGNALS:
    // The logic moved the current row or the selection; views follow.
    void selectionMoved();

private:
    void clampSelection();

    QStringList fields_;
    QStringList titles_;
    QList<Qt::Alignment> alignment_;
    int hiddenColumns_ = 0;
    QString tag_;
    QList<Row> rows_;
    int current_ = -1;
    int selectionEnd_ = -1;
};
