#pragma once

#include "app/LoginWindowLogic.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Session;

// The login window. Its rules live in LoginWindowLogic; this form lays out the controls,
// forwards what the user does and shows the logic's state.
class LoginWindow final : public QWidget {
    Q_OBJECT
public:
    LoginWindow(Session& session, const QString& programFolder, QWidget* parent = nullptr);

    // 0 login name, 1 server address, 2 staff password, 3 company password, 4 company ID.
    QList<QLineEdit*> TT;
    // 0 remember password, 1 automatic login, 2 advanced settings, 3 automatic server choice.
    QList<QCheckBox*> CHK;
    // 0 sign in, 1 close, 2 clear the remembered login, 4 help, 5 test the server;
    // there is no EB(3), its entry is null.
    QList<QPushButton*> EB;

Q_SIGNALS:
    // The session holds the signed-in company and staff member; the window closes next.
    void signedIn();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    LoginWindowLogic logic_;
    QGroupBox* serverFrame_ = nullptr;
    QLabel* hint_ = nullptr;
};
