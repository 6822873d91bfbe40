#pragma once

#include <QString>

#include <array>

class Session;

// Checks a name, login name or password typed into the staff record; the first rule broken
// gives the text (empty when valid). With digitsCheck a text of digits alone is refused.
QString ValidateStaffField(const QString& text, bool digitsCheck);

// The staff record editor without its widgets: the six boxes, the password placeholder and
// its digest, and what opening, saving and deleting do. The StaffRecordWindow form shows it.
class StaffRecordEditor {
public:
    enum Box { NameBox, LoginBox, PasswordBox, EmailBox, MobileBox, MemoBox };
    static constexpr int BoxCount = 6;
    // What the password box shows for a stored password: never the password itself.
    static inline const QString PasswordPlaceholder = QStringLiteral("638150");

    explicit StaffRecordEditor(Session& session);

    static QString boxLabel(int box);
    static QString wireKey(int box);

    // 0 for a new account.
    int staffId() const { return staffId_; }
    QString text(int box) const { return text_.at(box); }
    // The MD5Hex digest of an edited password box; empty while it is untouched.
    QString passwordDigest() const { return digest_; }

    void editBox(int box, const QString& text);
    // An empty form for a new account.
    void newRecord();
    // Downloads the record; on failure the user is told and the form stays empty.
    bool OpenStaffRecord(int staffId);
    // Validates and stores the record on the provider's login list and the company's server;
    // returns the error text, empty on success (the organisation is then downloaded again).
    // A failed step leaves the provider's list as it was before the save.
    QString SaveStaffRecord();

private:
    void clear();

    Session& session_;
    int staffId_ = 0;
    QString loadedLogin_;
    std::array<QString, BoxCount> text_;
    QString digest_;
};

// Deletes the staff member after asking, from the provider's login list and the company's
// server; the user is told of any failure, and a failed step puts the provider's list back.
// True when the account was deleted.
bool DeleteStaff(Session& session, int staffId);
