/*
 * Holds a grid's rows in memory as a table model, and keeps its own QItemSelectionModel for the
 * current row and the selected range. setColumns fixes the columns and also empties the rows and
 * resets alignment. Each Row stores its cell texts padded to the column count, a background list
 * that stays empty until a colour is set, and one foreground colour. Changes go through reset,
 * insert and remove notifications or dataChanged, so attached views stay in step. setSelection
 * selects whole rows and puts the current index on the first column past the hidden ones.
 */
#include "store/GridModel.h"

#include <algorithm>

#include <utility>

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent), selection_(this) {}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // value() gives an empty text for a column beyond the row's cells instead of failing.
        return row.cells.value(index.column());
    case Qt::TextAlignmentRole:
        return static_cast<int>(alignment_.at(index.column()));
    case BackgroundArgbRole: {
        const quint32 argb = row.background.value(index.column());
        // Zero means no colour here; ColourFromNumber always sets the alpha byte, so a real colour
        // is never zero.
        return argb ? QVariant(argb) : QVariant();
    }
    case ForegroundArgbRole:
        return row.foreground ? QVariant(row.foreground) : QVariant();
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= fields_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return titles_.at(section);
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignCenter);
    case FieldRole:
        return fields_.at(section);
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells can be selected but never edited through a view.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void GridModel::setColumns(const QStringList& fields, const QStringList& titles, int hiddenColumns)
{
    Q_ASSERT(fields.size() == titles.size());
    beginResetModel();
    fields_ = fields;
    titles_ = titles;
    alignment_ = QList<Qt::Alignment>(fields.size(), Qt::AlignLeft | Qt::AlignVCenter);
    // A count beyond the columns is cut to it, e.g. 5 hidden with 3 columns gives 3.
    hiddenColumns_ = std::clamp(hiddenColumns, 0, static_cast<int>(fields.size()));
    rows_.clear();
    endResetModel();
}

void GridModel::setTitle(int column, const QString& title)
{
    if (column < 0 || column >= titles_.size())
        return;
    titles_[column] = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int GridModel::columnOfField(const QString& field) const
{
    return static_cast<int>(fields_.indexOf(field));
}

QString GridModel::bareTitle(QString title)
{
    // Both sort markers are removed wherever they occur, so "序号△" compares equal to
    // RowNumberTitle.
    return title.remove(u'△').remove(u'▽');
}

int GridModel::columnOfTitle(const QString& title) const
{
    for (int c = 0; c < titles_.size(); ++c)
        if (bareTitle(titles_.at(c)) == title)
            return c;
    return -1;
}

Qt::Alignment GridModel::columnAlignment(int column) const
{
    return alignment_.value(column, Qt::AlignLeft | Qt::AlignVCenter);
}

void GridModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    if (column < 0 || column >= alignment_.size() || alignment_.at(column) == alignment)
        return;
    alignment_[column] = alignment;
    // No signal is sent when there are no rows, since the new alignment is read directly by
    // data().
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column),
                           {Qt::TextAlignmentRole});
}

bool GridModel::isRightAligned(int column) const
{
    return columnAlignment(column).testFlag(Qt::AlignRight);
}

QString GridModel::text(int row, int column) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    return rows_.at(row).cells.value(column);
}

void GridModel::setText(int row, int column, const QString& text)
{
    // Indexes out of range are ignored silently, with no change and no signal.
    if (row < 0 || row >= rows_.size() || column < 0 || column >= fields_.size())
        return;
    rows_[row].cells[column] = text;
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

quint32 GridModel::background(int row, int column) const
{
    if (row < 0 || row >= rows_.size())
        return 0;
    return rows_.at(row).background.value(column);
}

void GridModel::setBackground(int row, int column, quint32 argb)
{
    if (row < 0 || row >= rows_.size() || column < 0 || column >= fields_.size())
        return;
    QList<quint32>& background = rows_[row].background;
    // Sized to the column count on first use, so rows without colours carry no list.
    if (background.isEmpty())
        background.resize(fields_.size());
    background[column] = argb;
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i, {BackgroundArgbRole});
}

void GridModel::setRowForeground(int row, quint32 argb)
{
    if (row < 0 || row >= rows_.size())
        return;
    // Zero clears the row's foreground, as data() reports zero as no colour.
    rows_[row].foreground = argb;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {ForegroundArgbRole});
}

void GridModel::appendRow(const QStringList& cells)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    Row r;
    // Cells beyond the column count are dropped and missing ones filled with empty texts.
    r.cells = cells.mid(0, fields_.size());
    r.cells.resize(fields_.size());
    rows_.append(std::move(r));
    endInsertRows();
}

void GridModel::setRows(QList<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    for (Row& r : rows_)
        r.cells.resize(fields_.size());
    endResetModel();
}

void GridModel::removeRows(int first, int last)
{
    // The range is clamped to existing rows; one lying entirely outside them removes nothing and
    // keeps the selection.
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last)
        return;
    beginRemoveRows({}, first, last);
    rows_.remove(first, last - first + 1);
    endRemoveRows();
    // The row that took the place of the first one removed, or the new last row.
    const int next = std::min(first, rowCount() - 1);
    setSelection(next, next);
}

void GridModel::swapRows(int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= rows_.size() || b >= rows_.size())
        return;
    rows_.swapItemsAt(a, b);
    const int last = columnCount() - 1;
    // No roles are named, so views refresh every role of both rows.
    Q_EMIT dataChanged(index(a, 0), index(a, last));
    Q_EMIT dataChanged(index(b, 0), index(b, last));
}

// order[i] is the old index of the row that goes to position i and must be a permutation of all
// rows. newPosition inverts it: order {2, 0, 1} sends old row 0 to 1, 1 to 2 and 2 to 0.
// Persistent indexes, the selection model's among them, are moved with their rows.
void GridModel::reorderRows(const QList<int>& order)
{
    Q_ASSERT(order.size() == rows_.size());
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> newPosition(order.size());
    QList<Row> reordered;
    reordered.reserve(order.size());
    for (int i = 0; i < order.size(); ++i) {
        newPosition[order.at(i)] = i;
        reordered.append(std::move(rows_[order.at(i)]));
    }
    rows_ = std::move(reordered);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(newPosition.at(i.row()), i.column()));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The current record stays current (the selection model followed it); a range would
    // no longer be contiguous.
    const int current = currentRow();
    if (current >= 0)
        setSelection(current, current);
}

int GridModel::currentRow() const
{
    const QModelIndex current = selection_.currentIndex();
    return current.isValid() ? current.row() : -1;
}

int GridModel::selectionFirst() const
{
    int first = currentRow();
    for (const QItemSelectionRange& range : selection_.selection())
        first = first < 0 ? range.top() : std::min(first, range.top());
    return first;
}

int GridModel::selectionLast() const
{
    // Starting from -1 is harmless, as any range bottom is at least 0.
    int last = currentRow();
    for (const QItemSelectionRange& range : selection_.selection())
        last = std::max(last, range.bottom());
    return last;
}

void GridModel::setSelection(int current, int selectionEnd)
{
    const int last = rowCount() - 1;
    // A current row out of range, or a grid with no columns, clears the selection instead.
    if (current < 0 || current > last || columnCount() == 0) {
        selection_.clear();
        return;
    }
    // An end out of range selects the current row alone.
    if (selectionEnd < 0 || selectionEnd > last)
        selectionEnd = current;
    const QItemSelection rows(index(std::min(current, selectionEnd), 0),
                              index(std::max(current, selectionEnd), columnCount() - 1));
    const int column = std::min(hiddenColumns_, columnCount() - 1);
    // NoUpdate moves the current index without touching the selection, which the next line then
    // replaces.
    selection_.setCurrentIndex(index(current, column), QItemSelectionModel::NoUpdate);
    selection_.select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
