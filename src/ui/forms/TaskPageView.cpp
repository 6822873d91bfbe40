/*
 * Builds one task page, with the page index (0, 1 or 2) choosing from Numbers which controls exist
 * and the numbers in their object names. Construction runs in a fixed order: the three rows, the
 * grid, then connectControls, which relies on every pointer the rows have set. User input goes to
 * MainWindowLogic together with the page index. refresh and refillSubjects push the logic's state
 * back into the controls with signals blocked, so showing a value never comes back as a new
 * choice.
 */
#include "ui/forms/TaskPageView.h"

#include "store/forms/ControlName.h"
#include "store/forms/GridView.h"
#include "ui/ListFilters.h"
#include "ui/MainWindowLogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The described numbers of each page's controls, by page: own, colleague, department.
struct PageNumbers {
    int periodBox;
    int stateBox;
    int roleBox;     // -1: the page has none
    int subjectBox;  // -1: the page has none
    int openButton;
    int refreshButton;
    int deleteButton;
};
// Indexed by page_. For example, page 1 gets CMB_6 for the period, CMB_1 for the state, CMB_5 for
// the role, CMB_2 for the subject, and EB_3, EB_7 and EB_9 to open, refresh and delete.
constexpr PageNumbers Numbers[] = {{0, 3, 4, -1, 1, 6, 2}, {6, 1, 5, 2, 3, 7, 9}, {10, 9, -1, 8, 8, 4, 10}};
// EB(11..13) run the keyword search of pages 0..2.
constexpr int FirstFindButton = 11;


// Each item's value is stored as item data; the change handlers read it with currentData and
// SelectValue finds it with findData.
QComboBox* FilterBox(int number, const QList<FilterItem>& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(ControlName(u"CMB"_s, number));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const FilterItem& item : items)
        box->addItem(item.text, item.value);
    return box;
}

QPushButton* Button(const QString& text, int number, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(ControlName(u"EB"_s, number));
    return button;
}

// Signals are blocked so that showing the logic's value does not call back into the logic. A value
// missing from the box gives index -1, which leaves nothing selected.
void SelectValue(QComboBox* box, int value)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(value));
}

}  // namespace

TaskPageView::TaskPageView(MainWindowLogic& logic, LocalDatabase& db, int page, QWidget* parent)
    : QWidget(parent), logic_(logic), page_(page)
{
    setObjectName(ControlName(u"FRM"_s, page));
    // Three short rows rather than one long one, so a narrow window cuts nothing off: the
    // period, whose tasks and which, then the commands.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(createPeriodRow());
    layout->addLayout(createFilterRow());
    layout->addLayout(createCommandRow());
    createGrid(db);
    layout->addWidget(grid_, 1);
    connectControls();
}

QHBoxLayout* TaskPageView::createPeriodRow()
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"时段："_s, this));
    periodBox_ = FilterBox(Numbers[page_].periodBox, PeriodItems(), this);
    row->addWidget(periodBox_);
    row->addWidget(new QLabel(u"日期范围："_s, this));
    // Both pickers are built in one loop through pointers to the members. They are numbered page*2
    // and page*2+1, so page 2 gets DTP_4 and DTP_5. The "至" label goes only between the two
    // pickers.
    for (QDateEdit** picker : {&fromDate_, &toDate_}) {
        *picker = new QDateEdit(this);
        (*picker)->setObjectName(ControlName(u"DTP"_s, page_ * 2 + (picker == &fromDate_ ? 0 : 1)));
        (*picker)->setCalendarPopup(true);
        (*picker)->setDisplayFormat(u"yyyy-MM-dd"_s);
        (*picker)->setMinimumWidth((*picker)->sizeHint().width());
        row->addWidget(*picker);
        if (picker == &fromDate_)
            row->addWidget(new QLabel(u"至"_s, this));
    }
    row->addStretch();
    return row;
}

QHBoxLayout* TaskPageView::createFilterRow()
{
    auto* row = new QHBoxLayout;
    if (Numbers[page_].subjectBox >= 0) {
        // Only pages with a subject number get the box; its label reads staff on the colleague
        // page and department otherwise. The box stays empty until refillSubjects fills it.
        row->addWidget(new QLabel(page_ == MainWindowLogic::ColleaguePage ? u"员工："_s : u"部门："_s, this));
        subjectBox_ = new QComboBox(this);
        subjectBox_->setObjectName(ControlName(u"CMB"_s, Numbers[page_].subjectBox));
        // Sized to at least eight characters rather than to its contents, so its width does not
        // follow the items refillSubjects adds later.
        subjectBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        subjectBox_->setMinimumContentsLength(8);
        row->addWidget(subjectBox_);
    }
    row->addWidget(new QLabel(u"状态："_s, this));
    stateBox_ = FilterBox(Numbers[page_].stateBox, StateFilterItems(), this);
    row->addWidget(stateBox_);
    if (Numbers[page_].roleBox >= 0) {
        row->addWidget(new QLabel(u"角色："_s, this));
        roleBox_ = FilterBox(Numbers[page_].roleBox, RoleFilterItems(), this);
        row->addWidget(roleBox_);
    }
    // The unread-only box exists only on the own page; connectControls connects it only when it
    // exists.
    if (page_ == MainWindowLogic::MyTasksPage) {
        unreadOnly_ = new QCheckBox(u"只显示未打开过记录"_s, this);
        unreadOnly_->setObjectName(u"CHK_0"_s);
        row->addWidget(unreadOnly_);
    }
    row->addStretch();
    return row;
}

QHBoxLayout* TaskPageView::createCommandRow()
{
    const bool own = page_ == MainWindowLogic::MyTasksPage;
    auto* row = new QHBoxLayout;
    // EB_0 is used only by the own page's add button; no Numbers entry takes it.
    if (own) {
        addButton_ = Button(u"添加任务"_s, 0, this);
        row->addWidget(addButton_);
    }
    openButton_ = Button(own ? u"修改任务"_s : u"查看详情"_s, Numbers[page_].openButton, this);
    refreshButton_ = Button(own ? u"刷新"_s : u"刷新显示"_s, Numbers[page_].refreshButton, this);
    if (own)
        refreshButton_->setToolTip(u"下载更新的工作任务，并刷新列表"_s);
    deleteButton_ = Button(u"删除任务"_s, Numbers[page_].deleteButton, this);
    for (QPushButton* button : {openButton_, refreshButton_, deleteButton_})
        row->addWidget(button);
    row->addStretch();

    searchBox_ = new QLineEdit(this);
    searchBox_->setObjectName(ControlName(u"Search"_s, page_));
    searchBox_->setPlaceholderText(u"输入关键词"_s);
    searchBox_->setClearButtonEnabled(true);
    searchBox_->setMinimumWidth(90);
    searchBox_->setMaximumWidth(180);
    row->addWidget(searchBox_, 1);
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(ControlName(u"RecDisp"_s, page_));
    row->addWidget(countLabel_);
    // The keyword search runs through a hidden button, as Enter in the box does.
    findButton_ = Button(QString(), FirstFindButton + page_, this);
    findButton_->hide();
    return row;
}

void TaskPageView::createGrid(LocalDatabase& db)
{
    // The grid shows the logic's model for this page. Its column widths go to the local database
    // under "MF." plus its object name, for example "MF.MSF_1".
    grid_ = new GridView(logic_.grid(page_), this);
    grid_->setObjectName(ControlName(u"MSF"_s, page_));
    grid_->rememberColumnWidths(db, u"MF."_s + grid_->objectName());
    // Why the grid lists nothing, over its empty rows.
    emptyHint_ = new QLabel(grid_->viewport());
    emptyHint_->setObjectName(ControlName(u"EmptyHint"_s, page_));
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    emptyHint_->hide();
    auto* over = new QVBoxLayout(grid_->viewport());
    over->addWidget(emptyHint_, 0, Qt::AlignCenter);
}

void TaskPageView::connectControls()
{
    // The lambdas capture this copy of the page index along with this.
    const int page = page_;
    connect(periodBox_, &QComboBox::currentIndexChanged, this,
            [this, page] { logic_.choosePeriod(page, periodBox_->currentData().toInt()); });
    connect(stateBox_, &QComboBox::currentIndexChanged, this,
            [this, page] { logic_.chooseState(page, stateBox_->currentData().toInt()); });
    if (roleBox_)
        connect(roleBox_, &QComboBox::currentIndexChanged, this,
                [this, page] { logic_.chooseRole(page, roleBox_->currentData().toInt()); });
    if (subjectBox_)
        connect(subjectBox_, &QComboBox::currentIndexChanged, this,
                [this, page] { logic_.chooseSubject(page, subjectBox_->currentData().toInt()); });
    // Either date changing sends both dates, so the logic always receives a full range.
    for (QDateEdit* picker : {fromDate_, toDate_})
        connect(picker, &QDateEdit::dateChanged, this,
                [this, page] { logic_.setDates(page, fromDate_->date(), toDate_->date()); });
    if (unreadOnly_)
        connect(unreadOnly_, &QCheckBox::toggled, &logic_, &MainWindowLogic::setUnreadOnly);
    if (addButton_)
        connect(addButton_, &QPushButton::clicked, this, &TaskPageView::newTaskRequested);
    connect(openButton_, &QPushButton::clicked, this, &TaskPageView::openRequested);
    // The open button and a double click on the grid both emit openRequested, leaving the owner to
    // decide what opens.
    connect(grid_, &GridView::doubleClicked, this, &TaskPageView::openRequested);
    connect(refreshButton_, &QPushButton::clicked, this, [this, page] { logic_.refreshClicked(page); });
    connect(deleteButton_, &QPushButton::clicked, this, [this, page] { logic_.deleteClicked(page); });
    connect(findButton_, &QPushButton::clicked, this, [this, page] { logic_.search(page, searchBox_->text()); });
    // Enter goes through the hidden button, so the search text is read in one place, at click
    // time.
    connect(searchBox_, &QLineEdit::returnPressed, findButton_, &QPushButton::click);
}

// Pushes the logic's filter back into every control with signals blocked, then sets the count and
// the hint. The hint shows only when its text is not empty.
void TaskPageView::refresh()
{
    const MainWindowLogic::PageFilter& filter = logic_.filter(page_);
    SelectValue(periodBox_, filter.period);
    SelectValue(stateBox_, filter.state);
    if (roleBox_)
        SelectValue(roleBox_, filter.role);
    if (subjectBox_)
        SelectValue(subjectBox_, filter.subjectId);
    for (QDateEdit* picker : {fromDate_, toDate_}) {
        const QSignalBlocker blocker(picker);
        picker->setDate(picker == fromDate_ ? filter.dates.from : filter.dates.to);
    }
    countLabel_->setText(logic_.countText(page_));
    emptyHint_->setText(logic_.emptyListHint(page_));
    emptyHint_->setVisible(!logic_.emptyListHint(page_).isEmpty());
}

// Pages without a subject box return at once. Otherwise the list is rebuilt from the colleagues or
// the departments with signals blocked, so clearing and refilling report no choice. The filter's
// subject is then reselected by id, and none is selected if it is absent.
void TaskPageView::refillSubjects()
{
    if (!subjectBox_)
        return;
    const QSignalBlocker blocker(subjectBox_);
    subjectBox_->clear();
    const bool colleagues = page_ == MainWindowLogic::ColleaguePage;
    for (const OrgBoxItem& item : colleagues ? logic_.colleagues() : logic_.departments())
        subjectBox_->addItem(item.text, item.id);
    subjectBox_->setCurrentIndex(subjectBox_->findData(logic_.filter(page_).subjectId));
}

void TaskPageView::setGridFont(const QFont& font)
{
    grid_->setFont(font);
}
