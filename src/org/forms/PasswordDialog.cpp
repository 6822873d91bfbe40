/*
 * Builds a dialog of three masked boxes for the old password, the new one and its repeat. OK or
 * Enter in the last box hands all three texts and the kind to ChangePassword; an error text is
 * shown and keeps the dialog open, while an empty one accepts it.
 */
#include "org/forms/PasswordDialog.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "store/forms/ControlName.h"
#include "store/forms/FontSetting.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PasswordDialog::PasswordDialog(Session& session, PasswordKind kind, QWidget* parent)
    : QDialog(parent), session_(session), kind_(kind)
{
    setObjectName(u"WebModiPSD"_s);
    setWindowTitle(PasswordDialogCaption(kind));
    const QStringList labels{u"原密码："_s, u"新密码："_s, u"确认新密码："_s};
    auto* form = new QFormLayout;
    // boxes_ holds three boxes, matching the three labels.
    for (int i = 0; i < int(boxes_.size()); ++i) {
        boxes_[i] = new QLineEdit(this);
        boxes_[i]->setObjectName(ControlName(u"Text"_s, i));
        boxes_[i]->setEchoMode(QLineEdit::Password);
        form->addRow(labels.at(i), boxes_[i]);
    }
    // Enter moves the focus from box 0 to 1 to 2, and in box 2 runs ok().
    connect(boxes_[0], &QLineEdit::returnPressed, boxes_[1], qOverload<>(&QWidget::setFocus));
    connect(boxes_[1], &QLineEdit::returnPressed, boxes_[2], qOverload<>(&QWidget::setFocus));
    connect(boxes_[2], &QLineEdit::returnPressed, this, &PasswordDialog::ok);

    okButton_ = new QPushButton(u"确定"_s, this);
    okButton_->setObjectName(u"OK"_s);
    cancelButton_ = new QPushButton(u"取消"_s, this);
    cancelButton_->setObjectName(u"Cancel"_s);
    // Enter belongs to the boxes, not to a default button.
    for (QPushButton* button : {okButton_, cancelButton_})
        button->setAutoDefault(false);
    connect(okButton_, &QPushButton::clicked, this, &PasswordDialog::ok);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    ApplyFontSetting(*this, session.settings);
    // The dialog is 360 wide, with its height taken from the layout.
    resize(360, sizeHint().height());
}

void PasswordDialog::ok()
{
    // The texts are passed as typed; every check is left to ChangePassword.
    const QString error = ChangePassword(session_, kind_, boxes_[0]->text(), boxes_[1]->text(), boxes_[2]->text());
    if (!error.isEmpty()) {
        session_.prompter.message(error);
        return;
    }
    // The dialog is accepted only when ChangePassword returned no error.
    accept();
}
