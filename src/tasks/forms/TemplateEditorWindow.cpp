/*
 * Edits one schedule entry's task template in a top-level window, with the entry's rules held by
 * TemplateEditor. The constructor builds one control per field plus three read-only staff lists,
 * then lays them out and shows the editor's state. User edits flow one way, from the widgets
 * through edited() into the editor. refresh() flows the other way and rewrites every control from
 * the editor after each action. The refreshing_ flag is shared by both paths and stops the
 * widgets' change signals during refresh() from being fed back as edits. Saving, closing, the
 * due-date popup and the role choosers each finish with a refresh().
 */
#include "tasks/forms/TemplateEditorWindow.h"

#include "base/Session.h"
#include "org/forms/StaffPickerDialog.h"
#include "store/forms/ControlName.h"
#include "tasks/TaskEditor.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Field = TemplateEditor::Field;

// Maps the index 0..2 of the staff rows, their choose buttons and staffNames_ to a role, so its
// order must match staffLabels in layOut().
constexpr std::array<TaskRole, 3> ChosenRoles{TaskRole::Executor, TaskRole::Confirmer, TaskRole::Informed};

}  // namespace

TemplateEditorWindow::TemplateEditorWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), editor_(session)
{
    setObjectName(u"TaskModel"_s);
    // After an accepted close Qt deletes the window, so an owner must not keep using the pointer
    // once the window has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // fields_ must be complete before layOut() and refresh(), since both index it for every field.
    for (int field = 0; field < TemplateEditor::FieldCount; ++field)
        fields_[field] = makeField(field);
    for (int i = 0; i < 3; ++i) {
        auto* names = new QPlainTextEdit(this);
        names->setObjectName(ControlName(u"Staff"_s, i));
        names->setReadOnly(true);
        names->setTabChangesFocus(true);
        // Caps the box at three text lines plus 12 pixels for frame and margins; with a font
        // height of 16 the limit is 60 pixels.
        names->setMaximumHeight(names->fontMetrics().height() * 3 + 12);
        staffNames_[i] = names;
    }
    // The picker must be created before layOut(), which places its button, and it also sets
    // datePicker_, which the lambdas use.
    layOut(createDuePicker());
    resize(560, 520);
    // Shows the editor's initial values and caption before the window is first displayed.
    refresh();
}

QToolButton* TemplateEditorWindow::createDuePicker()
{
    auto* button = new QToolButton(this);
    button->setObjectName(u"DTPButton"_s);
    button->setArrowType(Qt::DownArrow);
    datePicker_ = new QCalendarWidget(this);
    datePicker_->setObjectName(u"DTP_0"_s);
    // As a popup the calendar is its own top-level window outside the layout, so Qt hides it when
    // the user clicks elsewhere.
    datePicker_->setWindowFlags(Qt::Popup);
    connect(button, &QToolButton::clicked, this, [this] {
        // Each time the popup opens it is preset to the editor's starting date, not to the last
        // date picked.
        datePicker_->setSelectedDate(editor_.pickerStart());
        QWidget* due = fields_[Field::DueField];
        // Places the popup just below the due field, in global coordinates, because a popup is
        // positioned on the screen rather than in the window.
        datePicker_->move(due->mapToGlobal(QPoint(0, due->height())));
        datePicker_->show();
    });
    connect(datePicker_, &QCalendarWidget::clicked, this, [this](QDate date) {
        datePicker_->hide();
        // The editor turns the picked date into the due text, and the following refresh() shows
        // that text in the due field.
        editor_.pickDueDate(date);
        refresh();
    });
    return button;
}

void TemplateEditorWindow::layOut(QToolButton* duePickerButton)
{
    // Names buttons "EB" with a number: 0..2 for save, save-and-close and close, 3..5 for the
    // three role choosers.
    const auto button = [this](int number, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(ControlName(u"EB"_s, number));
        return b;
    };
    auto* saveButton = button(0, u"保存"_s);
    auto* saveAndCloseButton = button(1, u"保存并关闭"_s);
    auto* closeButton = button(2, u"关闭"_s);
    connect(saveButton, &QPushButton::clicked, this, &TemplateEditorWindow::save);
    // Closes unless the editor refused the save. Any other result, including ones that wrote
    // nothing, still lets the window close.
    connect(saveAndCloseButton, &QPushButton::clicked, this, [this] {
        if (save())
            close();
    });
    // Closing goes through closeEvent(), where the editor settles any unsaved changes first.
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    const auto label = [this](int field) {
        auto* caption = new QLabel(TemplateEditor::fieldLabel(field), this);
        // The buddy lets the label's mnemonic move focus to its field.
        caption->setBuddy(fields_[field]);
        return caption;
    };
    // The grid has four columns: label, field, label, field. Wide controls span columns 1 to 3,
    // and only columns 1 and 3 stretch.
    auto* schedule = new QGridLayout;
    schedule->addWidget(label(Field::TitleField), 0, 0);
    schedule->addWidget(fields_[Field::TitleField], 0, 1, 1, 3);
    schedule->addWidget(label(Field::PeriodField), 1, 0);
    schedule->addWidget(fields_[Field::PeriodField], 1, 1);
    schedule->addWidget(label(Field::UnitField), 1, 2);
    schedule->addWidget(fields_[Field::UnitField], 1, 3);
    schedule->addWidget(label(Field::DueField), 2, 0);
    auto* due = new QHBoxLayout;
    due->setSpacing(0);
    due->addWidget(fields_[Field::DueField], 1);
    due->addWidget(duePickerButton);
    schedule->addLayout(due, 2, 1, 1, 3);
    schedule->addWidget(label(Field::DescriptionField), 3, 0, 1, 4);
    schedule->addWidget(fields_[Field::DescriptionField], 4, 0, 1, 4);
    schedule->addWidget(label(Field::CategoryField), 5, 0);
    schedule->addWidget(fields_[Field::CategoryField], 5, 1);
    schedule->addWidget(label(Field::ImportanceField), 5, 2);
    schedule->addWidget(fields_[Field::ImportanceField], 5, 3);
    schedule->addWidget(label(Field::DelayField), 6, 0);
    schedule->addWidget(fields_[Field::DelayField], 6, 1);
    schedule->addWidget(label(Field::DurationField), 6, 2);
    schedule->addWidget(fields_[Field::DurationField], 6, 3);
    const QStringList staffLabels{u"执行人"_s, u"确认人"_s, u"知情人"_s};
    // Rows 7 to 9 hold one role each, in ChosenRoles order: a caption in column 0, the names in
    // columns 1 to 2 and the choose button in column 3.
    for (int i = 0; i < 3; ++i) {
        auto* choose = button(3 + i, staffLabels.at(i));
        // i is captured by value, so each button keeps its own role.
        connect(choose, &QPushButton::clicked, this, [this, i] { chooseRole(ChosenRoles.at(i)); });
        schedule->addWidget(new QLabel(staffLabels.at(i) + u'：', this), 7 + i, 0, Qt::AlignTop);
        schedule->addWidget(staffNames_[i], 7 + i, 1, 1, 2);
        schedule->addWidget(choose, 7 + i, 3, Qt::AlignTop);
    }
    schedule->setColumnStretch(1, 1);
    schedule->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(saveAndCloseButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(schedule);
    layout->addLayout(buttons);
}

QWidget* TemplateEditorWindow::makeField(int field)
{
    QWidget* widget = nullptr;
    if (field == Field::UnitField || field == Field::CategoryField || field == Field::ImportanceField) {
        auto* combo = new QComboBox(this);
        // Only the category box accepts typed text. The unit and importance boxes are limited to
        // their items and to any item refresh() adds.
        combo->setEditable(field == Field::CategoryField);
        combo->addItems(field == Field::UnitField       ? TemplateEditor::unitItems()
                        : field == Field::CategoryField ? TaskEditor::defaultCategories()
                                                        : TaskEditor::importanceItems());
        // currentTextChanged also fires when the program changes the text, which is why edited()
        // checks refreshing_.
        connect(combo, &QComboBox::currentTextChanged, this, [this, field](const QString& text) { edited(field, text); });
        widget = combo;
    } else if (field == Field::DescriptionField) {
        auto* text = new QPlainTextEdit(this);
        text->setTabChangesFocus(true);
        text->setPlaceholderText(u"任务发起人填写"_s);
        text->setToolTip(u"任务发起人填写"_s);
        // The record keeps line breaks as CR LF; the text widget knows only LF.
        connect(text, &QPlainTextEdit::textChanged, this,
                [this, text, field] { edited(field, text->toPlainText().replace(u'\n', u"\r\n"_s)); });
        widget = text;
    } else {
        auto* line = new QLineEdit(this);
        // textEdited fires only for user typing, not for setText(), so refresh() cannot trigger
        // it.
        connect(line, &QLineEdit::textEdited, this, [this, field](const QString& text) { edited(field, text); });
        if (field == Field::DueField) {
            // When typing in the due field ends with Enter or loss of focus, the editor checks the
            // typed text and refresh() shows the outcome.
            connect(line, &QLineEdit::editingFinished, this, [this] {
                editor_.checkDueText();
                refresh();
            });
        }
        widget = line;
    }
    // Named "TT" with the field index, so field 3 becomes the control for index 3.
    widget->setObjectName(ControlName(u"TT"_s, field));
    return widget;
}

void TemplateEditorWindow::edited(int field, const QString& text)
{
    // Drops the change signals that refresh() itself causes, so the editor only receives user
    // input.
    if (!refreshing_)
        editor_.edit(field, text);
}

void TemplateEditorWindow::refresh()
{
    // The flag stays set for the whole pass, because every widget written below may emit change
    // signals.
    refreshing_ = true;
    for (int field = 0; field < TemplateEditor::FieldCount; ++field) {
        const QString text = editor_.text(field);
        if (auto* line = qobject_cast<QLineEdit*>(fields_[field])) {
            // Writing only on a difference keeps the cursor where it is while the user types,
            // because setText() would reset it.
            if (line->text() != text)
                line->setText(text);
        } else if (auto* combo = qobject_cast<QComboBox*>(fields_[field])) {
            // A unit the list lacks ("分", which the schedule understands) still shows as it is.
            if (!combo->isEditable() && combo->findText(text) < 0)
                combo->addItem(text);
            // For the editable category box, a text that is not in its list still shows in the
            // edit field.
            combo->setCurrentText(text);
        } else {
            // Relies on makeField(): any field that is neither a line edit nor a combo box is the
            // description's QPlainTextEdit.
            auto* plain = static_cast<QPlainTextEdit*>(fields_[field]);
            // Reverses the conversion in makeField(), so a stored "a\r\nb" is shown as "a\nb".
            const QString shown = QString(text).replace(u"\r\n"_s, u"\n"_s);
            if (plain->toPlainText() != shown)
                plain->setPlainText(shown);
        }
    }
    for (int i = 0; i < 3; ++i)
        staffNames_[i]->setPlainText(editor_.roleNames(ChosenRoles.at(i)).replace(u"\r\n"_s, u"\n"_s));
    setWindowTitle(editor_.caption());
    refreshing_ = false;
}

bool TemplateEditorWindow::openEntry(int entryId)
{
    // When the entry cannot be opened, the window keeps what it showed and is not refreshed.
    if (!editor_.open(entryId))
        return false;
    refresh();
    return true;
}

void TemplateEditorWindow::chooseRole(TaskRole role)
{
    // The dialog starts from the role's current staff IDs, and whatever it returns goes to the
    // editor, which applies it.
    editor_.applyRoleChoice(role, SelectStaff(session_.organisation, editor_.roleIds(role), this));
    refresh();
}

bool TemplateEditorWindow::save()
{
    // A Saved result notifies the owner. A Refused result makes save() return false. Any other
    // result counts as not refused but emits nothing.
    const TemplateEditor::SaveResult result = editor_.save();
    if (result == TemplateEditor::SaveResult::Saved)
        Q_EMIT saved();
    // Refreshes after every result, so the controls and caption match what the editor holds after
    // the attempt.
    refresh();
    return result != TemplateEditor::SaveResult::Refused;
}

void TemplateEditorWindow::closeEvent(QCloseEvent* event)
{
    // The dirty state is read before resolveClose(), which may change it.
    const bool unsaved = editor_.isDirty();
    if (!editor_.resolveClose()) {
        // Ignoring the event keeps the window open and stops WA_DeleteOnClose from deleting it.
        event->ignore();
        return;
    }
    // If the entry was dirty and resolveClose() left it clean, the owner is told through saved().
    if (unsaved && !editor_.isDirty())
        Q_EMIT saved();
    event->accept();
}
