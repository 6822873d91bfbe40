#pragma once

#include "wire/WireNumber.h"

#include <QString>

#include <optional>

// Stored text is wire-safe: every value taken from a request goes through this mapping
// before it is stored, so that no stored value can break a later reply (its markers,
// separators, "ERROR:"/"SUCCESS:"). Applying it twice changes nothing.
QString WireSafe(const QString& text);

// Why a name is refused, or nothing when it is acceptable. Names are taken after
// WireSafe and trimming.
enum class NameProblem { Empty, TooLong, Separator, LoginCharacter, LoginDigitsOnly };
std::optional<NameProblem> CheckName(const QString& name);
std::optional<NameProblem> CheckLogin(const QString& login);
// Why a name taken from request field `key` (after WireSafe and trimming) is refused:
// "内容过长：<key>" when too long, else "参数错误：<key>"; nothing when acceptable.
std::optional<QString> NameRefusal(const QString& name, const QString& key);

// "&" written as "&amp;", where the client reads "&amp;" back as "&".
QString EscapeAmpersands(const QString& text);

// Line breaks written "<+>", as a reply carries them inside a value. A bare CR or LF counts
// too: left in, it would reach the client as a control character.
QString WireLineBreaks(QString text);

// Text no request may bring in: bytes that were not GBK, which the request decoders turn
// into U+FFFD, or NUL.
bool IsBadText(const QString& text);
