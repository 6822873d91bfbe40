#pragma once

#include <QObject>
#include <QString>

#include <array>

class Session;

// Every rule of the login window LoginWindow; the form shows this state and forwards what
// the user does. Boxes and check boxes are numbered as the window's control arrays TT
// and CHK.
class LoginWindowLogic : public QObject {
    Q_OBJECT
public:
    enum Box { LoginNameBox = 0, ServerAddressBox = 1, StaffPasswordBox = 2, CompanyPasswordBox = 3, CompanyIdBox = 4 };
    enum Check { RememberPasswordCheck = 0, AutoLoginCheck = 1, AdvancedCheck = 2, AutoServerCheck = 3 };
    static constexpr int BoxCount = 5;
    static constexpr int CheckCount = 4;

    // programFolder holds "Help.doc".
    LoginWindowLogic(Session& session, QString programFolder, QObject* parent = nullptr);

    static QString Title();
    // The provider site's support page, opened by the help button.
    QString SupportAddress() const;

    // Fills the window from the remembered login and the parameters.
    void Load();
    // Remembers the login as the window shows it. Runs when the window closes.
    void Unload();

    QString text(int box) const { return texts_.at(box); }
    bool checked(int check) const { return checks_.at(check); }
    // The server frame shows only in the tall form.
    bool tall() const { return checked(AdvancedCheck); }
    // The hint beside the company ID shows until a positive ID is typed.
    bool hintVisible() const;
    // While the window waits for a sign-in, a test or a question, it takes no input.
    bool inputBlocked() const { return blocked_; }
    // Never while an operation of the window is still running.
    bool canClose() const { return !blocked_; }

    void SetText(int box, const QString& text);
    void SetChecked(int check, bool on);
    // Enter moves on from box to the next one, and signs in from the staff password.
    void EnterPressed(int box);
    void SignInClicked();  // EB(0)
    void CloseClicked();   // EB(1)
    void ClearClicked();   // EB(2)
    void HelpClicked();    // EB(4)
    void TestClicked();    // EB(5)

Q_SIGNALS:
    void changed();
    void focusRequested(int box);
    // The session holds the signed-in company and staff member.
    void signedIn();
    void closeRequested();

private:
    int companyId() const;
    void ApplyCompanyId();
    void ChooseServerAutomatically();
    void SetBlocked(bool blocked);

    Session& session_;
    QString programFolder_;
    std::array<QString, BoxCount> texts_;
    std::array<bool, CheckCount> checks_{};
    bool blocked_ = false;
};
