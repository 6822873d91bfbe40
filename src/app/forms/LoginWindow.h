#pragma once

#include "app/LoginWindowLogic.h"

#include <QList>
#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class Session;

// The login window. Its rules live in LoginWindowLogic; this form lays out the controls,
// forwards what the user does and shows the logic's state.
class LoginWindow final : public QWidget {
    Q_OBJECT
public:
    LoginWindow(Session& session, const QString& programFolder, QWidget* parent = nullptr);

Q_SIGNALS:
    // The session holds the signed-in company and staff member; the window closes next.
    void signedIn();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createBoxes();
    void layOut();
    void refresh();

    LoginWindowLogic logic_;
    // By LoginWindowLogic's box and check numbers ("TT_n", "CHK_n").
    std::array<QLineEdit*, LoginWindowLogic::BoxCount> boxes_{};
    std::array<QCheckBox*, LoginWindowLogic::CheckCount> checks_{};
    QGroupBox* serverFrame_ = nullptr;
    QLabel* hint_ = nullptr;
};
