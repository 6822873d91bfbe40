/*
 * Holds the login window's box texts and check states and applies its rules: filling them from the
 * remembered login, coupling the check boxes, rebuilding the server address from the company ID,
 * and saving everything when the window closes. While a sign-in, a server test, a provider lookup
 * or a question runs, blocked_ is set and every input method returns at once. Each state change
 * emits changed() so the form redraws; focusRequested and closeRequested ask the form to move
 * focus or close.
 */
#include "app/LoginWindowLogic.h"

#include "app/LoginParameters.h"
#include "app/ServerAddress.h"
#include "app/SignIn.h"
#include "app/StartProgram.h"
#include "app/UserGuide.h"
#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "base/Settings.h"
#include "net/ServerPages.h"
#include "store/Params.h"

#include <limits>

namespace {
// Stored under AutoServerChoice when automatic server choice is off; any other value, including
// the empty one unload writes, means on.
const QString AutoServerOff = QStringLiteral("-1");
const QString SupportPage = QStringLiteral("support.htm");
}  // namespace

LoginWindowLogic::LoginWindowLogic(Session& session, QString programFolder, QObject* parent)
    : QObject(parent), session_(session), programFolder_(std::move(programFolder))
{
}

QString LoginWindowLogic::title()
{
    // Two decimals: a version of 3.5 shows as "3.50".
    return QStringLiteral("员工登录") + QString::number(ProgramVersion, 'f', 2);
}

QString LoginWindowLogic::supportAddress() const
{
    return session_.providerSite + SupportPage;
}

void LoginWindowLogic::load()
{
    const CompanyInfo& company = session_.company;
    const StaffInfo& staff = session_.staff;
    texts_[LoginNameBox] = staff.LoginName;
    texts_[ServerAddressBox] = company.ServerAddress;
    texts_[StaffPasswordBox] = staff.StaffPassword;
    texts_[CompanyPasswordBox] = company.CompanyPassword;
    // Nothing remembered shows an empty box, not a company "0".
    texts_[CompanyIdBox] = company.CompanyID > 0 ? QString::number(company.CompanyID) : QString();
    // Through setChecked, so its couplings hold: a remembered auto-login also switches
    // remember-password on.
    setChecked(RememberPasswordCheck, staff.RememberPassword);
    setChecked(AutoLoginCheck, staff.AutoLogin);
    // Set directly, not through setChecked, so loading does not start another lookup; the lookup
    // below runs only when no provider address is known yet.
    checks_[AutoServerCheck] = GetParam(session_.db, ParamName::AutoServerChoice) != AutoServerOff;
    if (checks_[AutoServerCheck]) {
        // The start procedure has just looked the provider up; only a window shown
        // without it asks again.
        if (session_.providerAddress.isEmpty())
            LookupProvider(session_);
        // Passes no typed address, only the company ID and the provider address.
        texts_[ServerAddressBox] = NormaliseServerAddress(QString(), companyId(), session_.providerAddress);
    }
    applyCompanyId();
    Q_EMIT changed();
}

void LoginWindowLogic::unload()
{
    CompanyInfo company;
    company.ServerAddress = texts_[ServerAddressBox];
    company.CompanyPassword = texts_[CompanyPasswordBox];
    company.CompanyID = companyId();
    StaffInfo staff;
    staff.LoginName = texts_[LoginNameBox];
    staff.StaffPassword = texts_[StaffPasswordBox];
    staff.RememberPassword = checks_[RememberPasswordCheck];
    staff.AutoLogin = checks_[AutoLoginCheck];
    // Writes what the boxes show; EncodeLoginPara drops the staff password unless
    // remember-password is checked.
    SetParam(session_.db, ParamName::LoginPara, EncodeLoginPara(company, staff));
    // Empty when on and "-1" when off, the two cases load tests for.
    SetParam(session_.db, ParamName::AutoServerChoice, checks_[AutoServerCheck] ? QString() : AutoServerOff);
}

bool LoginWindowLogic::hintVisible() const
{
    return companyId() < 1;
}

int LoginWindowLogic::companyId() const
{
    const double id = LeadingNumber(texts_[CompanyIdBox].trimmed());
    // Values below 1 or beyond the int range give 0: "0" and "3000000000" both give 0, which shows
    // the hint.
    return id >= 1 && id <= std::numeric_limits<int>::max() ? int(id) : 0;
}

void LoginWindowLogic::applyCompanyId()
{
    texts_[ServerAddressBox] =
        NormaliseServerAddress(texts_[ServerAddressBox], companyId(), session_.providerAddress);
}

void LoginWindowLogic::chooseServerAutomatically()
{
    // Blocks input and redraws while the network lookup runs.
    setBlocked(true);
    LookupProvider(session_);
    setBlocked(false);
    texts_[ServerAddressBox] = NormaliseServerAddress(QString(), companyId(), session_.providerAddress);
}

void LoginWindowLogic::setBlocked(bool blocked)
{
    blocked_ = blocked;
    Q_EMIT changed();
}

void LoginWindowLogic::setText(int box, const QString& text)
{
    // Ignored while blocked and when unchanged, so an unchanged value emits no changed().
    if (blocked_ || texts_.at(box) == text)
        return;
    texts_[box] = text;
    // Each change of the company ID rebuilds the server address from it.
    if (box == CompanyIdBox)
        applyCompanyId();
    Q_EMIT changed();
}

void LoginWindowLogic::setChecked(int check, bool on)
{
    if (blocked_ || checks_.at(check) == on)
        return;
    checks_[check] = on;
    // Auto-login requires a remembered password: clearing remember-password clears auto-login, and
    // checking auto-login checks remember-password.
    if (check == RememberPasswordCheck && !on)
        checks_[AutoLoginCheck] = false;
    if (check == AutoLoginCheck && on)
        checks_[RememberPasswordCheck] = true;
    // Switching automatic choice on looks the provider up at once; switching it off keeps the
    // current address.
    if (check == AutoServerCheck && on)
        chooseServerAutomatically();
    Q_EMIT changed();
}

void LoginWindowLogic::enterPressed(int box)
{
    if (blocked_)
        return;
    switch (box) {
    case CompanyIdBox:
        Q_EMIT focusRequested(CompanyPasswordBox);
        break;
    case CompanyPasswordBox:
        // The address box is hidden in the short form.
        Q_EMIT focusRequested(tall() ? ServerAddressBox : StaffPasswordBox);
        break;
    case ServerAddressBox:
        Q_EMIT focusRequested(StaffPasswordBox);
        break;
    case StaffPasswordBox:
        signInClicked();
        break;
    default:
        break;
    }
}

void LoginWindowLogic::signInClicked()
{
    if (blocked_)
        return;
    // Tests only for empty texts: a non-numeric ID passes here, and SignIn then refuses the 0 that
    // companyId() gives.
    if (texts_[CompanyIdBox].isEmpty() || texts_[CompanyPasswordBox].isEmpty() || texts_[LoginNameBox].isEmpty()
        || texts_[StaffPasswordBox].isEmpty()) {
        session_.prompter.message(QStringLiteral("企业ID/密码、用户名/密码不能为空！"));
        return;
    }
    CompanyInfo company;
    company.CompanyID = companyId();
    company.CompanyPassword = texts_[CompanyPasswordBox];
    company.ServerAddress = texts_[ServerAddressBox];
    session_.company.ServerAddress = company.ServerAddress;
    StaffInfo staff;
    staff.LoginName = texts_[LoginNameBox];
    staff.StaffPassword = texts_[StaffPasswordBox];
    staff.RememberPassword = checks_[RememberPasswordCheck];
    staff.AutoLogin = checks_[AutoLoginCheck];

    setBlocked(true);
    const bool signedIn = SignIn(session_, company, staff);
    if (!signedIn)
        session_.progress.CloseProgress();
    setBlocked(false);
    // Emitted after unblocking, so a listener sees a window that canClose.
    if (signedIn) {
        Q_EMIT this->signedIn();
        Q_EMIT closeRequested();
    }
}

void LoginWindowLogic::closeClicked()
{
    if (!blocked_)
        Q_EMIT closeRequested();
}

void LoginWindowLogic::clearClicked()
{
    if (blocked_)
        return;
    // Forgets the stored login and empties every box; the check states stay as they are.
    RemoveLoginPara(session_.db);
    texts_.fill(QString());
    Q_EMIT changed();
}

void LoginWindowLogic::helpClicked()
{
    if (blocked_)
        return;
    setBlocked(true);
    // "Yes" opens the support page; either answer then opens the user guide, after input is
    // unblocked.
    if (session_.prompter.askYesNo(
            QStringLiteral("需要连线客服QQ吗？（点‘是’连线客服，点‘否’直接打开帮助文档）")))
        session_.prompter.openWithDesktop(supportAddress());
    setBlocked(false);
    OpenUserGuide(session_, programFolder_);
}

void LoginWindowLogic::testClicked()
{
    if (blocked_)
        return;
    setBlocked(true);
    // Tests the address as the box shows it, not the session's.
    TestServer(session_, texts_[ServerAddressBox]);
    setBlocked(false);
}
