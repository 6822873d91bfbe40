#include "tasks/forms/TaskEditorWindow.h"

#include "base/Session.h"
#include "base/Settings.h"
#include "org/forms/StaffPickerDialog.h"
#include "store/forms/ControlName.h"
#include "store/forms/GridView.h"
#include "tasks/TaskLocking.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Box = TaskEditor::Box;

bool IsListBox(int box)
{
    return box >= Box::CategoryBox && box <= Box::ImportanceBox;
}

bool IsLineBox(int box)
{
    return TaskEditor::isDateBox(box) || box == Box::RoleListBox;
}

// Boxes the user cannot change look it: the window's colour, not a field's.
void ShowReadOnly(QWidget* box, bool readOnly)
{
    QPalette palette = box->palette();
    const QPalette standard = box->parentWidget() ? box->parentWidget()->palette() : QPalette();
    palette.setColor(QPalette::Base, readOnly ? standard.color(QPalette::Window) : standard.color(QPalette::Base));
    box->setPalette(palette);
}

}  // namespace

TaskEditorWindow::TaskEditorWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session), editor_(session)
{
    setObjectName(u"EditTask"_s);
    for (int box = 0; box < TaskEditor::BoxCount; ++box) {
        TT << makeBox(box);
        const QString label = TaskEditor::boxLabel(box);
        // The notes boxes are captioned by a frame of their own instead.
        const bool framed = box == Box::DescriptionBox || box == Box::ConfirmNotesBox || box == Box::ExecNotesBox
                            || box == Box::RemarksBox;
        Labels << (label.isEmpty() || framed ? nullptr : new QLabel(label, this));
    }
    TT[Box::OriginatorBox]->setEnabled(false);
    for (int box = Box::CategoryBox; box <= Box::ImportanceBox; ++box)
        CMB << static_cast<QComboBox*>(TT[box]);
    CMB[2]->addItems(TaskEditor::importanceItems());

    ID = new QLineEdit(this);
    ID->setObjectName(u"ID"_s);
    ID->setReadOnly(true);
    ID->setMaximumWidth(ID->fontMetrics().averageCharWidth() * 12);

    MSF = new GridView(editor_.documents(), this);
    MSF->setObjectName(u"MSF_0"_s);
    MSF->horizontalHeader()->setStretchLastSection(true);
    MSF->viewport()->installEventFilter(this);

    DTP = new QCalendarWidget(this);
    DTP->setObjectName(u"DTP_0"_s);
    DTP->setWindowFlags(Qt::Popup);
    connect(DTP, &QCalendarWidget::clicked, this, [this](QDate date) {
        DTP->hide();
        editor_.pickDate(pickerBox_, date);
        refresh();
    });

    LockSet = new QTimer(this);
    LockSet->setObjectName(u"LockSet"_s);
    LockSet->setInterval(LockRenewalMs);
    connect(LockSet, &QTimer::timeout, this, [this] { editor_.renewLock(); });

    const QStringList buttonTexts{u"保存"_s, u"保存并关闭"_s, u"关闭"_s, u"确认人"_s, u"执行人"_s, u"知情人"_s, QString(),
                                  u"删除文档"_s};
    for (int i = 0; i < buttonTexts.size(); ++i) {
        QPushButton* button = nullptr;
        if (!buttonTexts.at(i).isEmpty()) {
            button = new QPushButton(buttonTexts.at(i), this);
            button->setObjectName(ControlName(u"EB"_s, i));
        }
        EB << button;
    }
    connect(EB[0], &QPushButton::clicked, this, [this] {
        if (save())
            setWindowTitle(u"修改工作任务"_s);
        refresh();
    });
    connect(EB[1], &QPushButton::clicked, this, [this] {
        if (save())
            close();
        refresh();
    });
    connect(EB[2], &QPushButton::clicked, this, &QWidget::close);
    connect(EB[3], &QPushButton::clicked, this, [this] { chooseRole(TaskRole::Confirmer); });
    connect(EB[4], &QPushButton::clicked, this, [this] { chooseRole(TaskRole::Executor); });
    connect(EB[5], &QPushButton::clicked, this, [this] { chooseRole(TaskRole::Informed); });
    connect(EB[7], &QPushButton::clicked, this, [this] {
        editor_.deleteSelectedDocuments();
        refresh();
    });

    const auto place = [this](QGridLayout* grid, int row, int column, int box, int span = 1) {
        if (Labels[box])
            grid->addWidget(Labels[box], row, column);
        grid->addWidget(TT[box], row, column + 1, 1, span);
    };
    // Notes boxes grow with the window; stretch says which grows first.
    const auto notes = [this](const QString& title, int box) {
        auto* frame = new QGroupBox(title, this);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(4, 2, 4, 4);
        layout->addWidget(TT[box]);
        return frame;
    };

    FRM << new QGroupBox(u"任务计划"_s, this) << new QGroupBox(u"任务执行"_s, this) << new QGroupBox(u"任务确认"_s, this);
    auto* plan = new QGridLayout(FRM[0]);
    plan->setVerticalSpacing(3);
    plan->addWidget(notes(TaskEditor::boxLabel(Box::DescriptionBox), Box::DescriptionBox), 0, 0, 1, 4);
    plan->setRowStretch(0, 1);
    place(plan, 1, 0, Box::RaisedBox);
    place(plan, 1, 2, Box::OriginatorBox);
    place(plan, 2, 0, Box::PlanStartBox);
    place(plan, 2, 2, Box::PlanEndBox);
    place(plan, 3, 0, Box::CategoryBox);
    place(plan, 3, 2, Box::StateBox);
    place(plan, 4, 0, Box::ImportanceBox);
    place(plan, 4, 2, Box::RoleListBox);
    plan->setColumnStretch(1, 1);
    plan->setColumnStretch(3, 1);

    auto* execution = new QGridLayout(FRM[1]);
    execution->setVerticalSpacing(3);
    place(execution, 0, 0, Box::ExecutorBox);
    execution->addWidget(EB[4], 0, 2);
    execution->addWidget(notes(TaskEditor::boxLabel(Box::ExecNotesBox), Box::ExecNotesBox), 1, 0, 1, 3);
    execution->setRowStretch(1, 1);
    place(execution, 2, 0, Box::DoneDateBox);

    auto* confirmation = new QGridLayout(FRM[2]);
    confirmation->setVerticalSpacing(3);
    place(confirmation, 0, 0, Box::ConfirmerBox);
    confirmation->addWidget(EB[3], 0, 2);
    confirmation->addWidget(notes(TaskEditor::boxLabel(Box::ConfirmNotesBox), Box::ConfirmNotesBox), 1, 0, 1, 3);
    confirmation->setRowStretch(1, 1);
    place(confirmation, 2, 0, Box::ConfirmDateBox);

    auto* informed = new QHBoxLayout;
    informed->addWidget(new QLabel(u"知情人："_s, this));
    informed->addWidget(TT[Box::InformedBox], 1);
    informed->addWidget(EB[5]);

    auto* documents = new QHBoxLayout;
    documents->addWidget(new QLabel(u"本任务相关工作文档："_s, this), 1);
    documents->addWidget(EB[7]);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(u"任务编号："_s, this));
    buttons->addWidget(ID);
    buttons->addStretch(1);
    buttons->addWidget(EB[0]);
    buttons->addWidget(EB[1]);
    buttons->addWidget(EB[2]);

    auto* frames = new QHBoxLayout;
    frames->addWidget(FRM[1]);
    frames->addWidget(FRM[2]);

    // The description takes the room first, the notes next; remarks and documents keep a
    // few lines, and the buttons stay on screen whatever the window's height.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(FRM[0], 6);
    layout->addLayout(frames, 3);
    layout->addLayout(informed);
    layout->addWidget(notes(TaskEditor::boxLabel(Box::RemarksBox), Box::RemarksBox), 1);
    layout->addLayout(documents);
    layout->addWidget(MSF, 1);
    layout->addWidget(TT[Box::DocumentsBox]);
    layout->addLayout(buttons);

    const int line = fontMetrics().lineSpacing();
    for (int box : {Box::DescriptionBox, Box::ExecNotesBox, Box::ConfirmNotesBox, Box::RemarksBox}) {
        TT[box]->setMinimumHeight(line * 2 + 10);
        TT[box]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    }
    MSF->setMinimumHeight(line * 3 + 10);
    MSF->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    const int fontSize = static_cast<int>(session_.settings.number(FontSizeSetting));
    if (fontSize > 0) {
        for (QWidget* widget : {TT[Box::DescriptionBox], TT[Box::ConfirmNotesBox], TT[Box::ExecNotesBox],
                                TT[Box::RemarksBox], static_cast<QWidget*>(MSF)}) {
            QFont font = widget->font();
            font.setPointSize(fontSize);
            widget->setFont(font);
        }
    }

    editor_.fillCategories();
    CMB[0]->addItems(editor_.categories());
    editor_.NewRec();
    setWindowTitle(u"新建工作任务"_s);
    // As large as designed where the screen allows, never beyond it.
    QSize size(760, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    refresh();
}

QWidget* TaskEditorWindow::makeBox(int box)
{
    QWidget* widget = nullptr;
    if (IsListBox(box)) {
        widget = makeList(box);
    } else if (IsLineBox(box)) {
        auto* line = new QLineEdit(this);
        connect(line, &QLineEdit::textEdited, this, [this, box] { edited(box); });
        widget = line;
    } else {
        auto* text = new QPlainTextEdit(this);
        text->setTabChangesFocus(true);
        connect(text, &QPlainTextEdit::textChanged, this, [this, box] { edited(box); });
        widget = text;
    }
    widget->setObjectName(ControlName(u"TT"_s, box));
    widget->setToolTip(TaskEditor::boxHint(box));
    widget->installEventFilter(this);
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        text->viewport()->installEventFilter(this);
    if (box == Box::OriginatorBox || box == Box::ExecutorBox || box == Box::ConfirmerBox || box == Box::InformedBox)
        widget->setMaximumHeight(widget->fontMetrics().lineSpacing() * 2 + 12);
    widget->setVisible(!TaskEditor::isHiddenBox(box));
    return widget;
}

QComboBox* TaskEditorWindow::makeList(int box)
{
    auto* list = new QComboBox(this);
    // The category may be typed; state and importance are chosen only.
    list->setEditable(box == Box::CategoryBox);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(8);
    connect(list, &QComboBox::textActivated, this, [this, box](const QString& text) { applyList(box, text); });
    if (box == Box::CategoryBox)
        connect(list, &QComboBox::editTextChanged, this, [this, box](const QString& text) {
            if (!refreshing_)
                applyList(box, text);
        });
    return list;
}

QString TaskEditorWindow::boxText(int box) const
{
    if (auto* list = qobject_cast<QComboBox*>(TT[box]))
        return list->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(TT[box]))
        return line->text();
    // The record keeps line breaks as CR LF; the text widget knows only LF.
    return static_cast<QPlainTextEdit*>(TT[box])->toPlainText().replace(u'\n', u"\r\n"_s);
}

void TaskEditorWindow::setBoxText(int box, const QString& text)
{
    if (IsListBox(box) || boxText(box) == text)
        return;
    if (auto* line = qobject_cast<QLineEdit*>(TT[box])) {
        const int cursor = line->cursorPosition();
        line->setText(text);
        line->setCursorPosition(cursor);
    } else {
        static_cast<QPlainTextEdit*>(TT[box])->setPlainText(text);
    }
}

void TaskEditorWindow::edited(int box)
{
    if (refreshing_)
        return;
    editor_.editBox(box, boxText(box));
    refresh();
}

void TaskEditorWindow::refresh()
{
    refreshing_ = true;
    for (int box = 0; box < TaskEditor::BoxCount; ++box) {
        setBoxText(box, editor_.text(box));
        const bool locked = editor_.isLocked(box);
        if (auto* line = qobject_cast<QLineEdit*>(TT[box]))
            line->setReadOnly(locked);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(TT[box]))
            text->setReadOnly(locked);
        if (!IsListBox(box) && box != Box::OriginatorBox)
            ShowReadOnly(TT[box], locked);
    }
    refreshLists();
    ID->setText(editor_.idText());
    for (int i : {3, 4, 5})
        EB[i]->setEnabled(editor_.canChooseRoles());
    EB[7]->setEnabled(!editor_.isViewOnly());
    EB[0]->setVisible(!editor_.isViewOnly());
    EB[1]->setVisible(!editor_.isViewOnly());
    if (editor_.renewsLock() != LockSet->isActive()) {
        if (editor_.renewsLock())
            LockSet->start();
        else
            LockSet->stop();
    }
    refreshing_ = false;
}

bool TaskEditorWindow::setTaskId(const QString& table, int taskId)
{
    if (!editor_.ReadRec(table, taskId, [this] { return save(); }))
        return false;
    setWindowTitle(editor_.isViewOnly() ? u"浏览工作任务"_s : u"修改工作任务"_s);
    refresh();
    return true;
}

void TaskEditorWindow::setViewOnly(bool viewOnly)
{
    editor_.setViewOnly(viewOnly);
    if (viewOnly)
        setWindowTitle(u"浏览工作任务"_s);
    refresh();
}

void TaskEditorWindow::refreshLists()
{
    // Each list shows the box's value, even one its menu does not offer (an executor's view of
    // "0.待执行"): choosing it again changes nothing.
    for (int box = Box::CategoryBox; box <= Box::ImportanceBox; ++box) {
        QComboBox* list = CMB[box - Box::CategoryBox];
        QStringList items = box == Box::CategoryBox ? editor_.categories()
                            : box == Box::StateBox  ? editor_.stateMenu()
                                                    : TaskEditor::importanceItems();
        const QString value = editor_.text(box);
        if (!value.isEmpty() && !items.contains(value))
            items.prepend(value);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        if (shown != items) {
            list->clear();
            list->addItems(items);
        }
        if (list->isEditable()) {
            if (list->currentText() != value)
                list->setEditText(value);
        } else {
            list->setCurrentIndex(list->findText(value));
        }
        list->setEnabled(!editor_.isLocked(box));
    }
}

void TaskEditorWindow::applyList(int box, const QString& text)
{
    if (box == Box::CategoryBox)
        editor_.chooseCategory(text);
    else if (box == Box::StateBox)
        editor_.chooseState(text);
    else
        editor_.chooseImportance(text);
    refresh();
}

void TaskEditorWindow::openDatePicker(int box)
{
    pickerBox_ = box;
    DTP->setSelectedDate(editor_.pickerStart(box).date());
    DTP->move(TT[box]->mapToGlobal(QPoint(0, TT[box]->height())));
    DTP->show();
}

void TaskEditorWindow::chooseRole(TaskRole role)
{
    const QString picked = SelectStaff(session_.organisation, editor_.roleIds(static_cast<int>(role)), this);
    editor_.applyRoleChoice(role, picked);
    refresh();
}

bool TaskEditorWindow::save()
{
    const bool changed = editor_.editedValues() != editor_.originalValues();
    if (!editor_.save())
        return false;
    if (changed)
        Q_EMIT saved();
    return true;
}

bool TaskEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (MSF && watched == MSF->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = MSF->indexAt(help->pos());
        if (index.isValid())
            QToolTip::showText(help->globalPos(), editor_.documents().text(index.row(), 4), MSF);
        return true;
    }
    QWidget* widget = qobject_cast<QWidget*>(watched);
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget ? widget->parentWidget() : nullptr);
        text && watched == text->viewport())
        widget = text;
    const int box = TT.indexOf(widget);
    if (box < 0)
        return false;
    if (event->type() == QEvent::MouseButtonDblClick && TaskEditor::isDateBox(box) && !editor_.isLocked(box)) {
        openDatePicker(box);
        return true;
    }
    return false;
}

void TaskEditorWindow::closeEvent(QCloseEvent* event)
{
    if (!editor_.resolveUnsaved([this] { return save(); })) {
        event->ignore();
        return;
    }
    LockSet->stop();
    editor_.releaseLock();
    event->accept();
}
