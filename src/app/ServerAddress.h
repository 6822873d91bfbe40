#pragma once

#include <QString>

class Session;

// The provider's public site as every address is built on it: trimmed, with "http://" when
// it names no scheme, ending in "/".
QString NormaliseProviderSite(const QString& site);

// Used when the lookup fails on a computer where none ever succeeded: the local machine.
inline const QString FallbackProviderAddress = QStringLiteral("http://127.0.0.1/task/");

// Asks the provider's public site for the provider's base address and makes it the
// session's providerAddress. A failed lookup falls back, silently, to the address the last
// good lookup stored ("默认服务商域名"), then to FallbackProviderAddress.
QString LookupProvider(Session& session);

// The login window's test button: true when the server at address (a folder ending in
// "/") answers that its pages run. Tells the user the outcome.
bool TestServer(Session& session, const QString& address);

// The single value a reply encloses: the text between its first "<<" and the next ">>";
// empty when either is missing.
QString EnclosedValue(const QString& text);

// True when a TCP connection to the address's host and port (80 unless given) opens
// within timeoutMs.
bool IsReachable(const QString& address, int timeoutMs = 3000);
