#pragma once

#include <QString>

class Session;

// What an administration page answered, read by the rule every such page shares: it
// succeeded when the request came through and its payload holds "SUCCESS:".
struct AdminReply {
    QString payload;
    // Empty on success; otherwise the request layer's text (network, cancelled) or the
    // server's message: after its "ERROR:", else the payload's first line.
    QString error;
    // No server answered: the request failed or was cancelled.
    bool requestFailed = false;

    bool ok() const { return error.isEmpty(); }
    bool cancelled() const;
};

// A GET of address (a page address with its keys), framed with the end marker "[=END=]", in
// up to attempts attempts.
AdminReply AdminGet(Session& session, const QString& address, int attempts = 3);
// A form POST of formData to address.
AdminReply AdminPost(Session& session, const QString& address, const QString& formData);

// A provider page as an administrator calls it: with the signed-in staff member's
// credentials, which the provider demands before it changes a company's account.
QString ProviderAdminURL(const Session& session, const QString& page);
