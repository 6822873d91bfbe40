/*
 * Builds the login window's controls and keeps them in step with LoginWindowLogic. Each user edit,
 * check and button click goes to the logic. Each change signal from the logic runs refresh, which
 * copies texts, checks, the server frame, the hint and the enabled state back into the controls.
 * Focus, close and signed-in requests also arrive as logic signals. The boxes and checks are
 * created before layOut because it places them by the logic's numbers. The logic is loaded in the
 * constructor and unloaded only when a close is accepted.
 */
#include "app/forms/LoginWindow.h"

#include "store/forms/ControlName.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The address box shows a whole company folder address on a named host.
const QString TypicalAddress = u"http://server.example.com:8080/task/e000000/"_s;

}  // namespace

LoginWindow::LoginWindow(Session& session, const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), logic_(session, programFolder)
{
    setObjectName(u"WebLogin"_s);
    setWindowTitle(LoginWindowLogic::title());
    createBoxes();
    layOut();

    // Connected before load so that changes emitted while loading reach the form; the explicit
    // refresh afterwards shows the loaded state even if load emitted nothing.
    connect(&logic_, &LoginWindowLogic::changed, this, &LoginWindow::refresh);
    // The logic names a box by number; its whole text is selected so that typing replaces it.
    connect(&logic_, &LoginWindowLogic::focusRequested, this, [this](int box) {
        boxes_[box]->setFocus();
        boxes_[box]->selectAll();
    });
    connect(&logic_, &LoginWindowLogic::signedIn, this, &LoginWindow::signedIn);
    connect(&logic_, &LoginWindowLogic::closeRequested, this, &QWidget::close);

    logic_.load();
    refresh();
}

void LoginWindow::createBoxes()
{
    // The tips are indexed by the logic's box numbers, not the on-screen order: box 0 gets the
    // login-name tip and box 4 the company-ID tip.
    const QStringList toolTips = {
        u"员工登录名称：新申请账号为admin"_s,
        u"独立服务器地址格式：http://服务器IP或域名/task/"_s,
        u"员工登录密码：新申请账号的初始密码由管理员告知"_s,
        u"企业账号登陆密码"_s,
        u"企业ID：开通企业账号时由服务商分配"_s,
    };
    for (int i = 0; i < LoginWindowLogic::BoxCount; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(ControlName(u"TT"_s, i));
        box->setToolTip(toolTips.at(i));
        // textEdited fires only for the user's edits, never for setText in refresh, so refreshing
        // does not echo text back into the logic.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) { logic_.setText(i, text); });
        connect(box, &QLineEdit::returnPressed, this, [this, i] { logic_.enterPressed(i); });
        boxes_[i] = box;
    }
    boxes_[LoginWindowLogic::StaffPasswordBox]->setEchoMode(QLineEdit::Password);
    boxes_[LoginWindowLogic::CompanyPasswordBox]->setEchoMode(QLineEdit::Password);
    QLineEdit* address = boxes_[LoginWindowLogic::ServerAddressBox];
    // Wide enough for a full company folder address on a named host to show without scrolling.
    address->setMinimumWidth(address->fontMetrics().horizontalAdvance(TypicalAddress));

    const QStringList checkTexts = {u"记住密码"_s, u"自动登录"_s, u"高级设置"_s, u"自动选择服务器"_s};
    for (int i = 0; i < LoginWindowLogic::CheckCount; ++i) {
        auto* check = new QCheckBox(checkTexts.at(i), this);
        check->setObjectName(ControlName(u"CHK"_s, i));
        // clicked fires only for the user, not for setChecked in refresh, so a refresh does not
        // loop back into the logic.
        connect(check, &QCheckBox::clicked, this, [this, i](bool on) { logic_.setChecked(i, on); });
        checks_[i] = check;
    }
}

void LoginWindow::layOut()
{
    // Each button is named "EB_n" by its number and calls the given logic slot when clicked.
    const auto button = [this](int number, const QString& text, void (LoginWindowLogic::*clicked)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(ControlName(u"EB"_s, number));
        connect(b, &QPushButton::clicked, &logic_, clicked);
        return b;
    };

    hint_ = new QLabel(this);
    hint_->setObjectName(u"HintPicture"_s);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    hint_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize));
    hint_->setToolTip(u"请输入服务商分配的企业ID"_s);
    // A hidden hint keeps its cell's space, so the company ID row does not shift when the hint
    // toggles.
    QSizePolicy hintPolicy = hint_->sizePolicy();
    hintPolicy.setRetainSizeWhenHidden(true);
    hint_->setSizePolicy(hintPolicy);

    auto* fields = new QGridLayout;
    const auto addRow = [&](int row, const QString& label, int box) {
        auto* caption = new QLabel(label, this);
        caption->setBuddy(boxes_[box]);
        fields->addWidget(caption, row, 0);
        fields->addWidget(boxes_[box], row, 1);
    };
    addRow(0, u"企业ID："_s, LoginWindowLogic::CompanyIdBox);
    fields->addWidget(hint_, 0, 2);
    addRow(1, u"企业密码："_s, LoginWindowLogic::CompanyPasswordBox);
    addRow(2, u"员工登录名："_s, LoginWindowLogic::LoginNameBox);
    addRow(3, u"员工密码："_s, LoginWindowLogic::StaffPasswordBox);

    auto* checks = new QHBoxLayout;
    checks->addWidget(checks_[LoginWindowLogic::RememberPasswordCheck]);
    checks->addWidget(checks_[LoginWindowLogic::AutoLoginCheck]);
    checks->addStretch();
    checks->addWidget(checks_[LoginWindowLogic::AdvancedCheck]);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button(0, u"登录"_s, &LoginWindowLogic::signInClicked));
    buttons->addWidget(button(1, u"关闭"_s, &LoginWindowLogic::closeClicked));
    buttons->addWidget(button(4, u"帮助"_s, &LoginWindowLogic::helpClicked));

    serverFrame_ = new QGroupBox(u"服务器设置"_s, this);
    serverFrame_->setObjectName(u"ServerFrame"_s);
    auto* server = new QGridLayout(serverFrame_);
    auto* addressCaption = new QLabel(u"服务器地址："_s, serverFrame_);
    addressCaption->setBuddy(boxes_[LoginWindowLogic::ServerAddressBox]);
    server->addWidget(addressCaption, 0, 0);
    server->addWidget(boxes_[LoginWindowLogic::ServerAddressBox], 0, 1);
    server->addWidget(button(5, u"测试"_s, &LoginWindowLogic::testClicked), 0, 2);
    auto* serverOptions = new QHBoxLayout;
    serverOptions->addWidget(checks_[LoginWindowLogic::AutoServerCheck]);
    serverOptions->addStretch();
    serverOptions->addWidget(button(2, u"清除用户信息"_s, &LoginWindowLogic::clearClicked));
    // The options row spans all three columns under the caption, the address and the test button.
    server->addLayout(serverOptions, 1, 0, 1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(checks);
    layout->addLayout(buttons);
    layout->addWidget(serverFrame_);
    // The window grows and shrinks with the server frame: the tall and the short form.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void LoginWindow::refresh()
{
    for (int i = 0; i < LoginWindowLogic::BoxCount; ++i) {
        // Only real changes: setting the same text would move the cursor under the user.
        if (boxes_[i]->text() != logic_.text(i)) {
            boxes_[i]->setText(logic_.text(i));
            // Shows the start of the new text, so a long address shows its scheme and host first.
            boxes_[i]->setCursorPosition(0);
        }
    }
    for (int i = 0; i < LoginWindowLogic::CheckCount; ++i)
        checks_[i]->setChecked(logic_.checked(i));
    serverFrame_->setVisible(logic_.tall());
    hint_->setVisible(logic_.hintVisible());
    // Disabling the window disables every child control while the logic blocks input.
    setEnabled(!logic_.inputBlocked());
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    // A refused close is ignored, so the window stays open and the logic is not unloaded.
    if (!logic_.canClose()) {
        event->ignore();
        return;
    }
    logic_.unload();
    event->accept();
}
