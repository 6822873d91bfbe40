/*
 * Keeps the remembered login in one parameter of seven ";"-joined fields in fixed order.
 * EncodeLoginPara builds the whole value from the window's records, ReadLoginParameters splits it
 * back into the session, and RememberChangedLogin rewrites single fields of an existing value in
 * place.
 */
#include "app/LoginParameters.h"

#include "base/Session.h"
#include "store/Params.h"

namespace {
QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// The fields are joined by ";" without escaping: a value holding one would shift every
// later field, so such a value is not remembered and the user types it again.
QString storable(const QString& value) { return value.contains(u';') ? QString() : value; }
}  // namespace

QString EncodeLoginPara(const CompanyInfo& company, const StaffInfo& staff)
{
    // The staff password is stored only when remembering is on; any field holding ";" is stored
    // empty.
    const QStringList fields = {
        storable(company.ServerAddress),
        staff.RememberPassword ? storable(staff.StaffPassword) : QString(),
        storable(company.CompanyPassword),
        QString::number(company.CompanyID),
        storable(staff.LoginName),
        flagText(staff.RememberPassword),
        flagText(staff.AutoLogin),
    };
    return fields.join(u';');
}

void ReadLoginParameters(Session& session)
{
    session.company = CompanyInfo();
    session.staff = StaffInfo();

    const QStringList fields = GetParam(session.db, ParamName::LoginPara).split(u';');
    // An absent parameter splits into one empty field, so both records stay reset.
    if (fields.size() < 7)
        return;
    session.company.ServerAddress = fields.at(0);
    session.staff.StaffPassword = fields.at(1);
    session.company.CompanyPassword = fields.at(2);
    session.company.CompanyID = static_cast<int>(LeadingNumber(fields.at(3)));
    session.staff.LoginName = fields.at(4);
    session.staff.RememberPassword = LeadingNumber(fields.at(5)) != 0;
    session.staff.AutoLogin = LeadingNumber(fields.at(6)) != 0;
}

void RememberChangedLogin(Session& session)
{
    const QStringList fields = GetParam(session.db, ParamName::LoginPara).split(u';');
    if (fields.size() < 7)
        return;
    // A non-empty field 1 means the password was remembered; an empty one stays empty, so changing
    // the password never starts remembering it.
    if (!fields.at(1).isEmpty())
        SetLoginParaField(session.db, 1, storable(session.staff.StaffPassword));
    // A new value holding ";" is stored empty rather than shifting the later fields.
    SetLoginParaField(session.db, 2, storable(session.company.CompanyPassword));
    SetLoginParaField(session.db, 4, storable(session.staff.LoginName));
}
