#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QList>
#include <QString>
#include <QStringList>


// The data of one list window: per column its field (the hidden first row of the grid
// convention: a column of the source, a lookup "field:table:key column:value column", "Cor"
// for a colour, or empty) and a title (the header), per row the cell texts with colours.
// Columns left of the "序号" column are hidden; record IDs live there. The tag names the
// source: a table, or a complete SQL statement when it contains a space.
// The current row and the selected row range live in the selection model beside it, so the
// operations work headless; GridView shows the model with that same selection model.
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

    // The selection of the rows, shared with every view of the model.
    QItemSelectionModel* selectionModel() { return &selection_; }
    // The current row and the first and last selected rows; -1 when nothing is selected.
    int currentRow() const;
    int selectionFirst() const;
    int selectionLast() const;
    // Selects the rows from current to selectionEnd, current being current; rows outside
    // the grid select nothing.
    void setSelection(int current, int selectionEnd);

private:

    QStringList fields_;
    QStringList titles_;
    QList<Qt::Alignment> alignment_;
    int hiddenColumns_ = 0;
    QString tag_;
    QList<Row> rows_;
    QItemSelectionModel selection_;
};
