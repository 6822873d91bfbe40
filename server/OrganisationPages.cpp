/*
 * Serves the organisation pages: the department, staff and membership download, the company's
 * order text, the announcement read and write, and the logo file. Each page takes the company from
 * PageContext. The download builds one framed payload whose sections start with markers, one line
 * per row, with fields joined by the field separator. Inactive staff are left out of the staff
 * list, the membership rows, the member counts and the view-right owners.
 */
#include "server/OrganisationPages.h"

#include "server/FileStore.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "server/TextRules.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

#include <QFile>

namespace {

// Counted as the writer sees the text, with each CRLF as one character.
constexpr qsizetype MaxAnnouncementLength = 4000;

// Unlike library records, no ';' closes the line.
QString Line(const QStringList& fields)
{
    return fields.join(Separator::Field) + Marker::LineEnd;
}

QString Number(qint64 value)
{
    return QString::number(value);
}

}  // namespace

// Sections come in this order: departments by id with their active direct member counts, then
// active staff as id, name and login, then active memberships, then one ';'-joined line of
// view-right owners.
HttpReply DepAllDownPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    QString payload = Marker::Depart;
    // The fourth field is the number of direct members.
    Statement departments = db.prepare(
        "SELECT d.id, d.parent_id, d.name, "
        "  (SELECT COUNT(*) FROM membership m JOIN staff s ON s.company_id = m.company_id AND s.id = m.staff_id "
        "   WHERE m.company_id = d.company_id AND m.dept_id = d.id AND s.active = 1) "
        "FROM department d WHERE d.company_id = ? ORDER BY d.id");
    departments.bind(1, company);
    while (departments.step())
        payload += Line({Number(departments.integer(0)), Number(departments.integer(1)), departments.text(2),
                         Number(departments.integer(3))});

    payload += Marker::Staff;
    Statement staff = db.prepare("SELECT id, name, login FROM staff WHERE company_id = ? AND active = 1 ORDER BY id");
    staff.bind(1, company);
    while (staff.step())
        payload += Line({Number(staff.integer(0)), staff.text(1), staff.text(2)});

    // Rows of department 0 carry the company-manager flag and come out as "0[+]staff[+]1".
    payload += Marker::DeStaff;
    Statement memberships = db.prepare(
        "SELECT m.dept_id, m.staff_id, m.is_manager FROM membership m "
        "JOIN staff s ON s.company_id = m.company_id AND s.id = m.staff_id "
        "WHERE m.company_id = ? AND s.active = 1 ORDER BY m.dept_id, m.staff_id");
    memberships.bind(1, company);
    while (memberships.step())
        payload += Line({Number(memberships.integer(0)), Number(memberships.integer(1)), Number(memberships.integer(2))});

    payload += Marker::ViewRight;
    QStringList owners;
    Statement rights = db.prepare(
        "SELECT v.owner_id FROM view_right v JOIN staff s ON s.company_id = v.company_id AND s.id = v.owner_id "
        "WHERE v.company_id = ? AND v.holder_id = ? AND s.active = 1 ORDER BY v.owner_id");
    // Only rights held by the caller are listed, so each member of the staff receives a different
    // last line.
    rights.bind(1, company).bind(2, ctx.staff().id);
    while (rights.step())
        owners << Number(rights.integer(0));
    payload += owners.join(u';') + Marker::LineEnd;
    return HttpReply::Framed(payload);
}

HttpReply OrderFilePage(PageContext& ctx)
{
    const QString order = ctx.db()
                              .prepare("SELECT order_text FROM company WHERE id = ?")
                              .bind(1, ctx.companyId())
                              .singleText()
                              .value_or(QString());
    // When the query yields no text, value_or gives a payload of only the line end.
    return HttpReply::Framed(order + Marker::LineEnd);
}

HttpReply BtnDownPage(PageContext& ctx)
{
    const QString text = ctx.db()
                             .prepare("SELECT announcement FROM company WHERE id = ?")
                             .bind(1, ctx.companyId())
                             .singleText()
                             .value_or(QString());
    // The success marker is followed directly by the text, with no line end between them.
    return HttpReply::Framed(Marker::Success + WireLineBreaks(text) + Marker::LineEnd);
}

HttpReply BtnUpPage(PageContext& ctx)
{
    const QString key = QStringLiteral("Btn");
    const std::optional<QString> sent = ctx.text(key);
    if (!sent)
        return HttpReply::Error(Message::BadParameter(key));
    // The text is stored after WireSafe but untrimmed; trimming only decides whether the text is
    // empty.
    const QString text = WireSafe(*sent);
    if (text.trimmed().isEmpty())
        return HttpReply::Error(QStringLiteral("公告内容不能为空"));
    // A line break is one character to the writer, though it travels and is stored as two.
    if (text.size() - text.count(QStringLiteral("\r\n")) > MaxAnnouncementLength)
        return HttpReply::Error(QStringLiteral("公告内容过长，最多%1个字").arg(MaxAnnouncementLength));
    Db& db = ctx.db();
    Transaction transaction(db);
    // Records who wrote the announcement and when, with the time in wire date format.
    db.prepare("UPDATE company SET announcement = ?, announcement_by = ?, announcement_at = ? WHERE id = ?")
        .bind(1, text)
        .bind(2, ctx.staff().id)
        .bind(3, FormatWireDateTime(ctx.now()))
        .bind(4, ctx.companyId())
        .run();
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply LogoPage(PageContext& ctx)
{
    QFile file(FileStore(ctx.settings().dataDir).logoPath(ctx.companyId()));
    // A missing or unreadable logo answers with a plain 404 rather than a framed error.
    if (!file.open(QIODevice::ReadOnly))
        return HttpReply::NotFound();
    HttpReply reply;
    // The whole file is sent as JPEG, whatever its bytes are.
    reply.contentType = QByteArrayLiteral("image/jpeg");
    reply.body = file.readAll();
    reply.outcome = QStringLiteral("ok");
    return reply;
}
