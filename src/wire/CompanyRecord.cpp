/*
 * Joins and splits the company record text at "‖", and protects the password position with an
 * "MD5:" prefix and an upper-case digest.
 */
#include "wire/CompanyRecord.h"

#include "wire/Framing.h"
#include "wire/Md5.h"

namespace {
const QString RecordSeparator = QStringLiteral("‖");
const QString ProtectedPrefix = QStringLiteral("MD5:");
}  // namespace

QString EncodeCompanyRecordText(const QStringList& positions)
{
    return positions.join(RecordSeparator);
}

std::optional<QStringList> DecodeCompanyRecordText(const QString& text)
{
    QString plain = text;
    // Escapes are undone before splitting, so a Marker::LineEnd also breaks positions. Text with
    // only seven positions, or with an ID of "0" or "x", gives nothing.
    plain.replace(Separator::Ampersand, QStringLiteral("&"));
    plain.replace(Marker::LineEnd, RecordSeparator);
    const QStringList positions = plain.split(RecordSeparator);
    if (positions.size() < CompanyRecordPositions)
        return std::nullopt;
    bool ok = false;
    const qlonglong id = positions[0].toLongLong(&ok);
    if (!ok || id < 1)
        return std::nullopt;
    return positions;
}

QString ProtectedPasswordField(const QString& digest)
{
    return ProtectedPrefix + digest.toUpper();
}

// Only the exact protected form matches, prefix and upper-case digest included. Any mismatch gives
// an empty string, never the field itself.
QString UnprotectPasswordField(const QString& field, const QString& typedPassword)
{
    return field == ProtectedPasswordField(MD5Hex(typedPassword)) ? typedPassword : QString();
}
