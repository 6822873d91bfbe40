#pragma once

#include "org/StaffAccounts.h"

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;
class Session;

// "员工档案": one staff account's six boxes. Its rules live in StaffRecordEditor; saved, the
// window closes (accepted), refused, it stays open with the reason shown. Read-only it shows
// a colleague's information without a save.
class StaffRecordWindow final : public QDialog {
    Q_OBJECT
public:
    StaffRecordWindow(Session& session, bool readOnly, QWidget* parent = nullptr);

    StaffRecordEditor& editor() { return editor_; }
    // The staff member's record; 0 an empty form for a new account. False when it could not
    // be opened (the user was told).
    bool openRecord(int staffId);

private:
    void refresh();
    void save();

    Session& session_;
    StaffRecordEditor editor_;
    bool readOnly_;
    std::array<QWidget*, StaffRecordEditor::BoxCount> boxes_{};
    QLineEdit* idBox_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};
