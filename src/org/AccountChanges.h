#pragma once

#include <QString>

class Session;

// The two passwords a user changes from the client: his own, and (administrators) the
// company's.
enum class PasswordKind { Staff, Company };

// The caption of the password dialog for the kind.
QString PasswordDialogCaption(PasswordKind kind);

// Checks the three entries, sends the change and, once the server took it, makes the new
// password the session's and the remembered one, so the next request already signs with
// it. Returns the error text, empty on success.
QString ChangePassword(Session& session, PasswordKind kind, const QString& oldPassword, const QString& newPassword,
                       const QString& newAgain);

// "修改名称": asks for the company's new name and has the provider store it; the tree's root
// then shows it. A failure is shown. True when the name changed.
bool RenameCompany(Session& session);
