/*
 * Converts between CompanyRecord and the eight-position text the servers exchange: the wire
 * functions split and join the positions, and these map them onto the record's fields and back.
 */
#include "app/CompanyRecord.h"

#include "wire/CompanyRecord.h"

#include <limits>

std::optional<CompanyRecord> DecodeCompanyRecord(const QString& text)
{
    const std::optional<QStringList> positions = DecodeCompanyRecordText(text);
    if (!positions)
        return std::nullopt;
    const QStringList& p = *positions;
    bool ok = false;
    const qlonglong id = p[0].toLongLong(&ok);
    // The ID must parse and fit an int: "3000000000" gives nothing.
    if (!ok || id > std::numeric_limits<int>::max())
        return std::nullopt;

    CompanyRecord record;
    record.info.CompanyID = int(id);
    record.info.CompanyName = p[1];
    record.info.ServerAddress = p[2];
    record.staffCount = p[3];
    record.info.LoginNames = p[4];
    // Enclosing ";" makes every name, first and last included, matchable as ";name;": "a;b"
    // becomes ";a;b;".
    if (!record.info.LoginNames.startsWith(u';'))
        record.info.LoginNames.prepend(u';');
    if (!record.info.LoginNames.endsWith(u';'))
        record.info.LoginNames.append(u';');
    record.changedAt = p[5];
    record.info.CompanyPassword = p[CompanyRecordPasswordPosition];
    record.tag = p[7];
    return record;
}

QString EncodeCompanyRecord(const CompanyRecord& record, const QString& passwordField)
{
    // The order matches the positions DecodeCompanyRecord reads, so a decoded record encodes back
    // to the same places.
    return EncodeCompanyRecordText({QString::number(record.info.CompanyID), record.info.CompanyName,
                                    record.info.ServerAddress, record.staffCount, record.info.LoginNames,
                                    record.changedAt, passwordField, record.tag});
}
