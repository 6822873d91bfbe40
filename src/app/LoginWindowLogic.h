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

    // programFolder: the executable's, beside which the user guide lies (UserGuidePath).
    LoginWindowLogic(Session& session, QString programFolder, QObject* parent = nullptr);

    static QString title();
    // The provider site's support page, opened by the help button.
    QString supportAddress() const;

    // Fills the window from the remembered login and the parameters.
    void load();
    // Remembers the login as the window shows it. Runs when the window closes.
    void unload();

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

    void setText(int box, const QString& text);
    void setChecked(int check, bool on);
    // Enter moves on from box to the next one, and signs in from the staff password.
    void enterPressed(int box);
    void signInClicked();  // EB(0)
    void closeClicked();   // EB(1)
    void clearClicked();   // EB(2)
    void helpClicked();    // EB(4)
    void testClicked();    // EB(5)

Q_SIGNALS:
    void changed();
    void focusRequested(int box);
    // The session holds the signed-in company and staff member.
    void signedIn();
    void closeRequested();

private:
    int companyId() const;
    void applyCompanyId();
    void chooseServerAutomatically();
    void setBlocked(bool blocked);

    Session& session_;
    QString programFolder_;
    std::array<QString, BoxCount> texts_;
    std::array<bool, CheckCount> checks_{};
    bool blocked_ = false;
};
