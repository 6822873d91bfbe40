#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// CompanyRecordText: the company record's positions joined by "‖" (at least eight; 0 ID,
// 1 name, 2 server address, 3 and 5 carried, 4 login names, 6 company password, 7 carried).
inline constexpr qsizetype CompanyRecordPositions = 8;
inline constexpr qsizetype CompanyRecordPasswordPosition = 6;

QString EncodeCompanyRecordText(const QStringList& positions);

// "&amp;" read as "&" and "<BR>" as a position break, then split at "‖". Nothing when
// fewer than eight positions result or position 0 is not a number above 0.
std::optional<QStringList> DecodeCompanyRecordText(const QString& text);

// The company server never holds the company password: in the record it keeps, position 6
// is "MD5:" + the password's digest (upper-case hex).
QString ProtectedPasswordField(const QString& digest);

// The password a protected position 6 stands for: the typed password when the field is
// ProtectedPasswordField(MD5Hex(typed)), else empty.
QString UnprotectPasswordField(const QString& field, const QString& typedPassword);
