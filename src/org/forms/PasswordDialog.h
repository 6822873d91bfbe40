#pragma once

#include "org/AccountChanges.h"

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;
class Session;

// The password change: old password, new password, new password again. Enter moves to the
// next box and in the last one acts as OK; a refusal is shown and the dialog stays open.
class PasswordDialog final : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(Session& session, PasswordKind kind, QWidget* parent = nullptr);

private:
    void ok();

    Session& session_;
    PasswordKind kind_;
    std::array<QLineEdit*, 3> boxes_{};
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
