/*
 * Runs a dialog form for one staff record: a read-only ID box, then one widget per
 * StaffRecordEditor box, indexed by the editor's box numbers. Every user edit is pushed into
 * editor_ as it happens, and refresh pulls editor_'s texts back into the widgets. openRecord loads
 * or starts a record and then refreshes. save asks editor_ to store it and either shows the
 * returned error or accepts. In read-only mode the widgets refuse edits, the password row and save
 * button are hidden, and save returns at once.
 */
#include "org/forms/StaffRecordWindow.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "store/forms/FontSetting.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StaffRecordWindow::StaffRecordWindow(Session& session, bool readOnly, QWidget* parent)
    : QDialog(parent), session_(session), editor_(session), readOnly_(readOnly)
{
    setObjectName(u"ModiStaff"_s);
    setWindowTitle(readOnly ? u"用户信息"_s : u"员工档案"_s);

    auto* form = new QFormLayout;
    idBox_ = new QLineEdit(this);
    idBox_->setObjectName(u"ID"_s);
    idBox_->setReadOnly(true);
    form->addRow(u"ID："_s, idBox_);
    for (int box = 0; box < StaffRecordEditor::BoxCount; ++box) {
        if (box == StaffRecordEditor::MemoBox) {
            auto* memo = new QPlainTextEdit(this);
            memo->setTabChangesFocus(true);
            memo->setReadOnly(readOnly);
            // textChanged also fires when setPlainText runs, which is why refresh blocks signals.
            // QPlainTextEdit gives "\n" line breaks, so a memo typed as "a\nb" reaches the editor
            // as "a\r\nb".
            connect(memo, &QPlainTextEdit::textChanged, this,
                    [this, memo] {
                        editor_.editBox(StaffRecordEditor::MemoBox, memo->toPlainText().replace(u'\n', u"\r\n"_s));
                    });
            boxes_[box] = memo;
        } else {
            auto* line = new QLineEdit(this);
            line->setReadOnly(readOnly);
            if (box == StaffRecordEditor::PasswordBox)
                line->setEchoMode(QLineEdit::Password);
            // textEdited fires only on user edits, not on setText, so loading a record never
            // writes back into editor_.
            connect(line, &QLineEdit::textEdited, this, [this, box](const QString& text) { editor_.editBox(box, text); });
            boxes_[box] = line;
        }
        boxes_[box]->setObjectName(StaffRecordEditor::wireKey(box));
        form->addRow(StaffRecordEditor::boxLabel(box), boxes_[box]);
    }
    // Read-only, the password is nobody's business.
    if (readOnly)
        form->setRowVisible(boxes_[StaffRecordEditor::PasswordBox], false);

    saveButton_ = new QPushButton(u"保存"_s, this);
    saveButton_->setObjectName(u"Save"_s);
    saveButton_->setVisible(!readOnly);
    closeButton_ = new QPushButton(u"关闭"_s, this);
    closeButton_->setObjectName(u"Close"_s);
    connect(saveButton_, &QPushButton::clicked, this, &StaffRecordWindow::save);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    ApplyFontSetting(*this, session.settings);
    resize(420, sizeHint().height());
}

bool StaffRecordWindow::openRecord(int staffId)
{
    // Id 0 skips OpenStaffRecord, counts as opened, and newRecord starts an empty record. Any
    // other id reports OpenStaffRecord's result. The form is refreshed either way, even after a
    // failed open.
    const bool opened = staffId == 0 || editor_.OpenStaffRecord(staffId);
    if (staffId == 0)
        editor_.newRecord();
    refresh();
    return opened;
}

void StaffRecordWindow::refresh()
{
    idBox_->setText(QString::number(editor_.staffId()));
    for (int box = 0; box < StaffRecordEditor::BoxCount; ++box) {
        // Without the blocker, setPlainText would fire the memo's textChanged handler and write
        // the loaded text straight back into editor_.
        const QSignalBlocker blocker(boxes_[box]);
        // Single-line boxes are QLineEdit. The memo has the stored "\r\n" shown with every '\r'
        // removed, the reverse of the conversion in its textChanged handler.
        if (auto* line = qobject_cast<QLineEdit*>(boxes_[box]))
            line->setText(editor_.text(box));
        else
            static_cast<QPlainTextEdit*>(boxes_[box])->setPlainText(QString(editor_.text(box)).remove(u'\r'));
    }
}

void StaffRecordWindow::save()
{
    // The save button is already hidden in read-only mode. This check also stops a save reached by
    // any other path.
    if (readOnly_)
        return;
    // An empty string means the record was stored and the dialog closes accepted. Any other text
    // is shown, and the dialog stays open with the edits kept.
    const QString error = editor_.SaveStaffRecord();
    if (!error.isEmpty()) {
        session_.prompter.message(error);
        return;
    }
    accept();
}
