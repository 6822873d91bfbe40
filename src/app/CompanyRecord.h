#pragma once

#include "base/SignInState.h"

#include <QString>

#include <optional>

// The company record the servers exchange: the sign-in fields plus three positions the
// client carries without reading them (3 staff count, 5 change time, 7 a tag), so an
// upload gives the company's server back what the provider said. CompanyID 0: no record.
struct CompanyRecord {
    CompanyInfo info;
    QString staffCount;
    QString changedAt;
    QString tag;
};

// The record in a CompanyRecordText (or the provider's "<BR>"-separated form). Position 6
// is taken as it stands; the address is left as received; LoginNames gets its enclosing
// ";" where missing. Nothing when the text is no record or the ID is out of range.
std::optional<CompanyRecord> DecodeCompanyRecord(const QString& text);

// The eight positions joined by "‖", with passwordField at position 6.
QString EncodeCompanyRecord(const CompanyRecord& record, const QString& passwordField);
