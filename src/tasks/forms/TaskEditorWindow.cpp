/*
 * Puts a form over a TaskEditor. It creates one widget per TaskEditor::Box, plus the action
 * buttons, a document grid, a popup calendar and a lock-renewal timer. Every user action is
 * forwarded to editor_ (editBox, chooseCategory and the other choose calls, pickDate,
 * applyRoleChoice, deleteSelectedDocuments) and then followed by refresh(), which copies the
 * editor's texts, locks and permissions back into the widgets. While refresh runs, refreshing_ is
 * set, so change signals raised by those programmatic updates are not forwarded back. Saving emits
 * saved only when the values differ from the originals. Closing resolves unsaved changes, then
 * stops renewal and releases the lock.
 */
#include "tasks/forms/TaskEditorWindow.h"

#include "base/Session.h"
#include "base/Settings.h"
#include "org/forms/StaffPickerDialog.h"
#include "store/forms/ControlName.h"
#include "store/forms/CopyPasteMenu.h"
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

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Box = TaskEditor::Box;

bool IsListBox(int box)
{
    // This range test depends on the Box order: every box from CategoryBox through ImportanceBox
    // becomes a combo box.
    return box >= Box::CategoryBox && box <= Box::ImportanceBox;
}

bool IsLineBox(int box)
{
    // Date boxes and the role list are single-line edits; every other non-list box is a plain text
    // edit.
    return TaskEditor::isDateBox(box) || box == Box::RoleListBox;
}

// Boxes the user cannot change look it: the window's colour, not a field's.
void ShowReadOnly(QWidget* box, bool readOnly)
{
    QPalette palette = box->palette();
    // A box without a parent falls back to a default palette.
    const QPalette standard = box->parentWidget() ? box->parentWidget()->palette() : QPalette();
    // Read-only boxes take the parent's Window colour as their Base; editable boxes get the
    // parent's Base back, so toggling restores the field look.
    palette.setColor(QPalette::Base, readOnly ? standard.color(QPalette::Window) : standard.color(QPalette::Base));
    box->setPalette(palette);
}

}  // namespace

TaskEditorWindow::TaskEditorWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session), editor_(session)
{
    setObjectName(u"EditTask"_s);
    // The order matters: boxes and buttons must exist before layOut places them, and the fonts are
    // set on the finished widgets.
    createBoxes();
    createButtons();
    createDocumentsAndPicker();
    layOut();
    applyFontSize();

    editor_.fillCategories();
    // The category items are added once here; refreshLists later rebuilds them only when the
    // editor's list differs.
    list(Box::CategoryBox)->addItems(editor_.categories());
    editor_.NewRec();
    setWindowTitle(u"新建工作任务"_s);
    // As large as designed where the screen allows, never beyond it.
    QSize size(760, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    refresh();
}

void TaskEditorWindow::createBoxes()
{
    copyPaste_ = new CopyPasteMenu(this);
    // Each widget goes into boxes_ at its box number, which is what the later lookups and the
    // eventFilter search rely on.
    for (int box = 0; box < TaskEditor::BoxCount; ++box)
        boxes_[box] = makeBox(box);
    boxes_[Box::OriginatorBox]->setEnabled(false);
    list(Box::ImportanceBox)->addItems(TaskEditor::importanceItems());

    idBox_ = new QLineEdit(this);
    idBox_->setObjectName(u"ID"_s);
    idBox_->setReadOnly(true);
    copyPaste_->install(idBox_);
    // About twelve average characters wide.
    idBox_->setMaximumWidth(idBox_->fontMetrics().averageCharWidth() * 12);
}

void TaskEditorWindow::createButtons()
{
    const auto button = [this](int number, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(ControlName(u"EB"_s, number));
        return b;
    };
    saveButton_ = button(0, u"保存"_s);
    saveAndCloseButton_ = button(1, u"保存并关闭"_s);
    closeButton_ = button(2, u"关闭"_s);
    confirmersButton_ = button(3, u"确认人"_s);
    executorsButton_ = button(4, u"执行人"_s);
    informedButton_ = button(5, u"知情人"_s);
    addDocumentButton_ = button(6, u"添加文档"_s);
    deleteDocumentsButton_ = button(7, u"删除文档"_s);

    // The title switches to the modify wording only on a successful save. The refresh runs either
    // way, so the form shows what the editor holds after the attempt.
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        if (save())
            setWindowTitle(u"修改工作任务"_s);
        refresh();
    });
    connect(saveAndCloseButton_, &QPushButton::clicked, this, [this] {
        // close() still passes through closeEvent, whose resolveUnsaved check runs after this
        // save.
        if (save())
            close();
        refresh();
    });
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
    connect(confirmersButton_, &QPushButton::clicked, this, [this] { chooseRole(TaskRole::Confirmer); });
    connect(executorsButton_, &QPushButton::clicked, this, [this] { chooseRole(TaskRole::Executor); });
    connect(informedButton_, &QPushButton::clicked, this, [this] { chooseRole(TaskRole::Informed); });
    connect(addDocumentButton_, &QPushButton::clicked, this, [this] {
        // Without an add action the click only refreshes; refresh keeps this button disabled in
        // that case.
        if (attachments_.add)
            attachments_.add(editor_);
        refresh();
    });
    connect(deleteDocumentsButton_, &QPushButton::clicked, this, [this] {
        editor_.deleteSelectedDocuments();
        refresh();
    });
}

void TaskEditorWindow::createDocumentsAndPicker()
{
    documentGrid_ = new GridView(editor_.documents(), this);
    documentGrid_->setObjectName(u"MSF_0"_s);
    documentGrid_->horizontalHeader()->setStretchLastSection(true);
    // The filter on the grid's viewport lets eventFilter supply per-row tooltips.
    documentGrid_->viewport()->installEventFilter(this);
    connect(documentGrid_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openDocument(index.row()); });

    datePicker_ = new QCalendarWidget(this);
    datePicker_->setObjectName(u"DTP_0"_s);
    // As a Qt::Popup the calendar is a top-level window that closes when the user clicks outside
    // it.
    datePicker_->setWindowFlags(Qt::Popup);
    connect(datePicker_, &QCalendarWidget::clicked, this, [this](QDate date) {
        datePicker_->hide();
        // pickerBox_, set by openDatePicker, tells the editor which date box the chosen date
        // belongs to.
        editor_.pickDate(pickerBox_, date);
        refresh();
    });

    lockTimer_ = new QTimer(this);
    lockTimer_->setObjectName(u"LockSet"_s);
    // The timer is only configured here; refresh starts or stops it to follow
    // editor_.renewsLock().
    lockTimer_->setInterval(LockRenewalMs);
    connect(lockTimer_, &QTimer::timeout, this, [this] { editor_.renewLock(); });
}

void TaskEditorWindow::layOut()
{
    // A box with its label, the label naming the box for screen readers too. The notes boxes
    // are captioned by a frame of their own instead.
    const auto place = [this](QGridLayout* grid, int row, int column, int box, int span = 1) {
        // A label is made only for a box whose boxLabel is not empty. The box always goes one
        // column to the right, so each place call uses two grid columns.
        if (const QString caption = TaskEditor::boxLabel(box); !caption.isEmpty()) {
            auto* label = new QLabel(caption, this);
            label->setBuddy(boxes_[box]);
            grid->addWidget(label, row, column);
        }
        grid->addWidget(boxes_[box], row, column + 1, 1, span);
    };
    const auto notes = [this](int box) {
        auto* frame = new QGroupBox(TaskEditor::boxLabel(box), this);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(4, 2, 4, 4);
        layout->addWidget(boxes_[box]);
        return frame;
    };
    const auto group = [this](int number, const QString& title) {
        auto* frame = new QGroupBox(title, this);
        frame->setObjectName(ControlName(u"FRM"_s, number));
        auto* grid = new QGridLayout(frame);
        grid->setVerticalSpacing(3);
        return std::pair{frame, grid};
    };

    const auto [planFrame, plan] = group(0, u"任务计划"_s);
    // The description spans all four columns, and its row takes the group's spare height.
    plan->addWidget(notes(Box::DescriptionBox), 0, 0, 1, 4);
    plan->setRowStretch(0, 1);
    place(plan, 1, 0, Box::RaisedBox);
    place(plan, 1, 2, Box::OriginatorBox);
    place(plan, 2, 0, Box::PlanStartBox);
    place(plan, 2, 2, Box::PlanEndBox);
    place(plan, 3, 0, Box::CategoryBox);
    place(plan, 3, 2, Box::StateBox);
    place(plan, 4, 0, Box::ImportanceBox);
    place(plan, 4, 2, Box::RoleListBox);
    // Columns 1 and 3 hold the boxes, so they take the spare width and the label columns keep
    // their natural size.
    plan->setColumnStretch(1, 1);
    plan->setColumnStretch(3, 1);

    // Execution and confirmation: who, their notes, and when it was done.
    const auto rolePane = [&](int number, const QString& title, int staffBox, QPushButton* choose, int notesBox,
                              int dateBox) {
        // Each pane has the staff box and its choose button on row 0, the notes across three
        // columns on row 1, and the date on row 2.
        const auto [frame, grid] = group(number, title);
        place(grid, 0, 0, staffBox);
        grid->addWidget(choose, 0, 2);
        grid->addWidget(notes(notesBox), 1, 0, 1, 3);
        grid->setRowStretch(1, 1);
        place(grid, 2, 0, dateBox);
        return frame;
    };
    QGroupBox* executionFrame =
        rolePane(1, u"任务执行"_s, Box::ExecutorBox, executorsButton_, Box::ExecNotesBox, Box::DoneDateBox);
    QGroupBox* confirmationFrame =
        rolePane(2, u"任务确认"_s, Box::ConfirmerBox, confirmersButton_, Box::ConfirmNotesBox, Box::ConfirmDateBox);

    auto* informed = new QHBoxLayout;
    informed->addWidget(new QLabel(u"知情人："_s, this));
    informed->addWidget(boxes_[Box::InformedBox], 1);
    informed->addWidget(informedButton_);

    auto* documents = new QHBoxLayout;
    documents->addWidget(new QLabel(u"本任务相关工作文档："_s, this), 1);
    documents->addWidget(addDocumentButton_);
    documents->addWidget(deleteDocumentsButton_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(u"任务编号："_s, this));
    buttons->addWidget(idBox_);
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    buttons->addWidget(saveAndCloseButton_);
    buttons->addWidget(closeButton_);

    auto* frames = new QHBoxLayout;
    frames->addWidget(executionFrame);
    frames->addWidget(confirmationFrame);

    // The description takes the room first, the notes next; remarks and documents keep a
    // few lines, and the buttons stay on screen whatever the window's height.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    // The stretch factors 6, 3, 1 and 1 share the spare height among the plan, the role panes, the
    // remarks and the document grid, in that ratio.
    layout->addWidget(planFrame, 6);
    layout->addLayout(frames, 3);
    layout->addLayout(informed);
    layout->addWidget(notes(Box::RemarksBox), 1);
    layout->addLayout(documents);
    layout->addWidget(documentGrid_, 1);
    layout->addWidget(boxes_[Box::DocumentsBox]);
    layout->addLayout(buttons);

    const int line = fontMetrics().lineSpacing();
    for (int box : {Box::DescriptionBox, Box::ExecNotesBox, Box::ConfirmNotesBox, Box::RemarksBox}) {
        // An Ignored vertical policy lets these boxes shrink below their size hint down to this
        // minimum. Example: a lineSpacing of 16 gives 42 pixels.
        boxes_[box]->setMinimumHeight(line * 2 + 10);
        boxes_[box]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    }
    documentGrid_->setMinimumHeight(line * 3 + 10);
    documentGrid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
}

void TaskEditorWindow::applyFontSize()
{
    // A setting of zero or less leaves the default fonts in place.
    const int fontSize = static_cast<int>(session_.settings.number(FontSizeSetting));
    if (fontSize <= 0)
        return;
    for (QWidget* widget : {boxes_[Box::DescriptionBox], boxes_[Box::ConfirmNotesBox], boxes_[Box::ExecNotesBox],
                            boxes_[Box::RemarksBox], static_cast<QWidget*>(documentGrid_)}) {
        QFont font = widget->font();
        font.setPointSize(fontSize);
        widget->setFont(font);
    }
}

QWidget* TaskEditorWindow::makeBox(int box)
{
    QWidget* widget = nullptr;
    if (IsListBox(box)) {
        widget = makeList(box);
    } else if (IsLineBox(box)) {
        auto* line = new QLineEdit(this);
        // textEdited fires only on user typing, not on setText, so refresh's updates to a line box
        // are never forwarded.
        connect(line, &QLineEdit::textEdited, this, [this, box] { edited(box); });
        copyPaste_->install(line);
        widget = line;
    } else {
        auto* text = new QPlainTextEdit(this);
        text->setTabChangesFocus(true);
        // textChanged also fires on setPlainText; the refreshing_ check in edited stops refresh
        // from feeding its own text back.
        connect(text, &QPlainTextEdit::textChanged, this, [this, box] { edited(box); });
        copyPaste_->install(text);
        widget = text;
    }
    widget->setObjectName(ControlName(u"TT"_s, box));
    widget->setToolTip(TaskEditor::boxHint(box));
    widget->installEventFilter(this);
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        text->viewport()->installEventFilter(this);
    if (box == Box::OriginatorBox || box == Box::ExecutorBox || box == Box::ConfirmerBox || box == Box::InformedBox)
        widget->setMaximumHeight(widget->fontMetrics().lineSpacing() * 2 + 12);
    // Hidden boxes are still created and refreshed like the rest; they are only not shown.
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
    // textActivated covers picking an item from the menu.
    connect(list, &QComboBox::textActivated, this, [this, box](const QString& text) { applyList(box, text); });
    if (box == Box::CategoryBox)
        connect(list, &QComboBox::editTextChanged, this, [this, box](const QString& text) {
            if (!refreshing_)
                applyList(box, text);
        });
    return list;
}

QComboBox* TaskEditorWindow::list(int box) const
{
    // The static_cast is valid only for list boxes, CategoryBox through ImportanceBox.
    return static_cast<QComboBox*>(boxes_[box]);
}

QString TaskEditorWindow::boxText(int box) const
{
    if (auto* list = qobject_cast<QComboBox*>(boxes_[box]))
        return list->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(boxes_[box]))
        return line->text();
    // The record keeps line breaks as CR LF; the text widget knows only LF.
    return static_cast<QPlainTextEdit*>(boxes_[box])->toPlainText().replace(u'\n', u"\r\n"_s);
}

void TaskEditorWindow::setBoxText(int box, const QString& text)
{
    // List boxes are set by refreshLists instead. Skipping equal text avoids resetting the widget
    // and raising a change signal for nothing.
    if (IsListBox(box) || boxText(box) == text)
        return;
    if (auto* line = qobject_cast<QLineEdit*>(boxes_[box])) {
        // When the editor changes typed text, the cursor is put back so it does not jump to the
        // end mid-typing.
        const int cursor = line->cursorPosition();
        line->setText(text);
        line->setCursorPosition(cursor);
    } else {
        static_cast<QPlainTextEdit*>(boxes_[box])->setPlainText(text);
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
    // Every widget update below runs with refreshing_ set, so no change signal is forwarded to the
    // editor.
    refreshing_ = true;
    for (int box = 0; box < TaskEditor::BoxCount; ++box) {
        setBoxText(box, editor_.text(box));
        const bool locked = editor_.isLocked(box);
        if (auto* line = qobject_cast<QLineEdit*>(boxes_[box]))
            line->setReadOnly(locked);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(boxes_[box]))
            text->setReadOnly(locked);
        // The combo boxes are disabled in refreshLists instead. The originator box is always
        // disabled, so it is left out here.
        if (!IsListBox(box) && box != Box::OriginatorBox)
            ShowReadOnly(boxes_[box], locked);
    }
    refreshLists();
    idBox_->setText(editor_.idText());
    for (QPushButton* roles : {confirmersButton_, executorsButton_, informedButton_})
        roles->setEnabled(editor_.canChooseRoles());
    addDocumentButton_->setEnabled(!editor_.isViewOnly() && attachments_.add);
    deleteDocumentsButton_->setEnabled(!editor_.isViewOnly());
    saveButton_->setVisible(!editor_.isViewOnly());
    saveAndCloseButton_->setVisible(!editor_.isViewOnly());
    // The timer is started or stopped only when its state must change, since calling QTimer::start
    // on a running timer restarts its interval.
    if (editor_.renewsLock() != lockTimer_->isActive()) {
        if (editor_.renewsLock())
            lockTimer_->start();
        else
            lockTimer_->stop();
    }
    refreshing_ = false;
}

bool TaskEditorWindow::setTaskId(const QString& table, int taskId)
{
    // save() is handed to ReadRec so that any save it makes goes through this window and can emit
    // saved.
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

void TaskEditorWindow::setAttachmentActions(AttachmentActions actions)
{
    attachments_ = std::move(actions);
    refresh();
}

void TaskEditorWindow::openDocument(int row)
{
    const GridModel& documents = editor_.documents();
    // Column 0 is passed as the id and column 4 as the name; a row out of range, or no open
    // action, does nothing.
    if (attachments_.open && row >= 0 && row < documents.rowCount())
        attachments_.open(documents.text(row, 0), documents.text(row, 4));
}

void TaskEditorWindow::refreshLists()
{
    // Each list shows the box's value, even one its menu does not offer (an executor's view of
    // "0.待执行"): choosing it again changes nothing.
    for (int box = Box::CategoryBox; box <= Box::ImportanceBox; ++box) {
        QComboBox* list = this->list(box);
        QStringList items = box == Box::CategoryBox ? editor_.categories()
                            : box == Box::StateBox  ? editor_.stateMenu()
                                                    : TaskEditor::importanceItems();
        const QString value = editor_.text(box);
        // Example: an executor viewing state "0.待执行" that the state menu lacks gets that value
        // prepended, so it stays shown.
        if (!value.isEmpty() && !items.contains(value))
            items.prepend(value);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        // The list is rebuilt only when its items differ, so an unchanged list keeps its current
        // text and raises no signals.
        if (shown != items) {
            list->clear();
            list->addItems(items);
        }
        if (list->isEditable()) {
            if (list->currentText() != value)
                list->setEditText(value);
        } else {
            // findText gives -1 for an empty value, which leaves the list with no selection.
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
    datePicker_->setSelectedDate(editor_.pickerStart(box).date());
    // The popup opens just below the box's bottom-left corner.
    datePicker_->move(boxes_[box]->mapToGlobal(QPoint(0, boxes_[box]->height())));
    datePicker_->show();
}

void TaskEditorWindow::chooseRole(TaskRole role)
{
    // The picker starts from the role's current ids. Its result goes to applyRoleChoice as it is,
    // and the editor decides what to keep.
    const QString picked = SelectStaff(session_.organisation, editor_.roleIds(static_cast<int>(role)), this);
    editor_.applyRoleChoice(role, picked);
    refresh();
}

bool TaskEditorWindow::save()
{
    // The comparison is made before editor_.save() runs, so it sees the values as they were before
    // saving.
    const bool changed = editor_.editedValues() != editor_.originalValues();
    if (!editor_.save())
        return false;
    if (changed)
        Q_EMIT saved();
    return true;
}

bool TaskEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (documentGrid_ && watched == documentGrid_->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = documentGrid_->indexAt(help->pos());
        if (index.isValid())
            QToolTip::showText(help->globalPos(), editor_.documents().text(index.row(), 4), documentGrid_);
        // Every tooltip event on the grid's viewport is consumed, even over empty space, so only
        // the hovered row's column 4 text is ever shown.
        return true;
    }
    QWidget* widget = qobject_cast<QWidget*>(watched);
    // An event on a plain text viewport is treated as one on its QPlainTextEdit, so that it
    // matches an entry in boxes_.
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget ? widget->parentWidget() : nullptr);
        text && watched == text->viewport())
        widget = text;
    const auto found = std::find(boxes_.begin(), boxes_.end(), widget);
    if (found == boxes_.end())
        return false;
    const int box = int(found - boxes_.begin());
    // A double-click on an unlocked date box opens the calendar and is consumed; all other events
    // pass on.
    if (event->type() == QEvent::MouseButtonDblClick && TaskEditor::isDateBox(box) && !editor_.isLocked(box)) {
        openDatePicker(box);
        return true;
    }
    return false;
}

void TaskEditorWindow::closeEvent(QCloseEvent* event)
{
    // When resolveUnsaved returns false, the window stays open with its lock and timer untouched.
    if (!editor_.resolveUnsaved([this] { return save(); })) {
        event->ignore();
        return;
    }
    // The timer is stopped before the lock is released, so no renewal fires after the release.
    lockTimer_->stop();
    editor_.releaseLock();
    event->accept();
}
