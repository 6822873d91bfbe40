#include "store/forms/GridView.h"

#include "base/Settings.h"
#include "store/ColumnSettings.h"
#include "store/Grid.h"
#include "store/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

class GridDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant background = index.data(GridModel::BackgroundArgbRole);
        if (background.isValid())
            option->backgroundBrush = QColor::fromRgba(background.toUInt());
        const QVariant foreground = index.data(GridModel::ForegroundArgbRole);
        if (foreground.isValid())
            option->palette.setColor(QPalette::Text, QColor::fromRgba(foreground.toUInt()));
    }
};

}  // namespace

GridView::GridView(GridModel& model, QWidget* parent) : QTableView(parent), model_(model)
{
    setModel(&model_);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fitRowHeight();
    // Measuring every row of a 10,000-row grid costs far more than the fill itself.
    horizontalHeader()->setResizeContentsPrecision(100);

    // A click on a title sorts by that column (numbers as numbers), a second one the other way.
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortGridByColumn(model_, column); });
    fitLater_ = new QTimer(this);
    fitLater_->setSingleShot(true);
    fitLater_->setInterval(0);
    connect(fitLater_, &QTimer::timeout, this, &GridView::sizeColumns);
    connect(&model_, &QAbstractItemModel::modelReset, this, &GridView::applyHiddenColumns);
    // One selection for the logic and the view: the model's. A current row the logic sets
    // is scrolled into sight as the view's own would be.
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(model_.selectionModel());
    delete own;
    applyHiddenColumns();
}

GridView::~GridView()
{
    if (widthSave_ && widthSave_->isActive())
        storeColumnWidths();
}

void GridView::rememberColumnWidths(LocalDatabase& db, const QString& key)
{
    widthStore_ = &db;
    widthKey_ = key;
    if (!widthSave_) {
        // A drag resizes many times; the last width is the one to keep.
        widthSave_ = new QTimer(this);
        widthSave_->setSingleShot(true);
        widthSave_->setInterval(500);
        connect(widthSave_, &QTimer::timeout, this, &GridView::storeColumnWidths);
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
            if (!sizing_)
                widthSave_->start();
        });
    }
    fittedFields_.clear();
    sizeColumns();
}

void GridView::applyHiddenColumns()
{
    sizing_ = true;
    for (int c = 0; c < model_.columnCount(); ++c)
        setColumnHidden(c, model_.isColumnHidden(c));
    sizing_ = false;
    // Fitted once the fill is complete: a list fills its raw values first and then turns
    // them into texts ("1" into "普通任务"), and the texts are what the widths must fit.
    fitLater_->start();
}

// Widths follow the first rows a column set shows, or what the user gave them before;
// later refills keep what the user dragged.
void GridView::sizeColumns()
{
    if (model_.rowCount() == 0 || model_.fields() == fittedFields_)
        return;
    fittedFields_ = model_.fields();
    const QHash<QString, int> stored = widthStore_ ? StoredColumnWidths(*widthStore_, widthKey_) : QHash<QString, int>();
    const int widest = fontMetrics().averageCharWidth() * MaxFittedChars;
    sizing_ = true;
    for (int c = 0; c < model_.columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const int fitted = std::min(std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c)), widest);
        setColumnWidth(c, stored.value(model_.fields().at(c), fitted));
    }
    sizing_ = false;
}

void GridView::storeColumnWidths()
{
    if (!widthStore_)
        return;
    QHash<QString, int> widths = StoredColumnWidths(*widthStore_, widthKey_);
    for (int c = 0; c < model_.columnCount(); ++c) {
        if (!isColumnHidden(c) && columnWidth(c) > 0)
            widths.insert(model_.fields().at(c), columnWidth(c));
    }
    SaveColumnWidths(*widthStore_, widthKey_, widths);
}

void GridView::fitRowHeight()
{
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void GridView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitRowHeight();
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    lastToggled_ = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton)
        toggleAt(event->position().toPoint());
}

void GridView::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        toggleAt(event->position().toPoint());
}

void GridView::toggleAt(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index == lastToggled_)
        return;
    if (ToggleMarkCell(model_, index.row(), index.column()))
        lastToggled_ = index;
}

void ApplyFontSettingToOpenGrids(const Settings& settings)
{
    const int size = static_cast<int>(settings.number(FontSizeSetting));
    if (size <= 0)
        return;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* grid = qobject_cast<GridView*>(widget);
        if (!grid)
            continue;
        QFont font = grid->font();
        font.setPointSize(size);
        grid->setFont(font);
        grid->horizontalHeader()->setFont(font);
    }
}
