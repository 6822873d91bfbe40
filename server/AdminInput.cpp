/*
 * Reads and validates request fields for server pages. Each reader returns either the value or an
 * HttpReply error that names the key, so the caller can return the refusal unchanged. Names are
 * made wire-safe and trimmed, then checked by the login or name rules; NameRefusal turns the
 * reported problem into a message. The staff id readers also require the staff member to be active
 * in the context's company. DropFromOrder and MarkCompanyChanged update the company row's
 * order_text and changed_at.
 */
#include "server/AdminInput.h"

#include "server/Directory.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/PasswordHash.h"
#include "server/Sqlite.h"
#include "server/TextRules.h"
#include "wire/WireDate.h"

#include <QSet>

namespace {

// The limit is counted after empty parts are dropped and before duplicates are removed.
constexpr qsizetype MaxIdListEntries = 2000;
// order_text keeps two halves separated by the first "||"; the Departments half is the first one.
const QString OrderHalves = QStringLiteral("||");

QString NameRefusal(NameProblem problem, const QString& key, const QString& label)
{
    switch (problem) {
    case NameProblem::Empty:
        return label + QStringLiteral("不能为空！");
    case NameProblem::TooLong:
        return Message::TooLong(key);
    case NameProblem::Separator:
        return label + QStringLiteral("不能含有“‖”！");
    case NameProblem::LoginCharacter:
        return label + QStringLiteral("不能含有空格、“&”、引号、“;”或“|”！");
    case NameProblem::LoginDigitsOnly:
        return QStringLiteral("用户姓名和用户名不能全为数字！");
    }
    // Reached only for a problem value outside the listed cases.
    return Message::BadParameter(key);
}

}  // namespace

std::variant<qint32, HttpReply> NumberField(const PageContext& ctx, const QString& key)
{
    const std::optional<qint32> n = ParseWireNumber(ctx.fields().value(key));
    if (!n)
        return HttpReply::Error(Message::BadParameter(key));
    return *n;
}

std::variant<QString, HttpReply> NameField(const PageContext& ctx, const QString& key, const QString& label, bool login)
{
    const std::optional<QString> text = ctx.text(key);
    if (!text)
        return HttpReply::Error(Message::BadParameter(key));
    // WireSafe runs before trimming; the checks and the returned value both use the trimmed name.
    const QString name = WireSafe(*text).trimmed();
    if (const std::optional<NameProblem> problem = login ? CheckLogin(name) : CheckName(name))
        return HttpReply::Error(NameRefusal(*problem, key, label));
    return name;
}

std::variant<QString, HttpReply> TextField(const PageContext& ctx, const QString& key, qsizetype maxLength)
{
    const std::optional<QString> text = ctx.text(key);
    if (!text)
        return HttpReply::Error(Message::BadParameter(key));
    const QString safe = WireSafe(*text);
    // The length limit applies to the text after WireSafe, not to the raw field.
    if (safe.size() > maxLength)
        return HttpReply::Error(Message::TooLong(key));
    return safe;
}

std::variant<QString, HttpReply> DigestField(const PageContext& ctx, const QString& key, bool mayBeEmpty)
{
    const QString digest = ctx.fields().value(key);
    // An empty digest passes only when mayBeEmpty is set. The result is upper-cased, so an empty
    // digest stays empty.
    if (!IsDigest(digest) && !(mayBeEmpty && digest.isEmpty()))
        return HttpReply::Error(Message::BadParameter(key));
    return digest.toUpper();
}

std::variant<QList<qint64>, HttpReply> StaffIdsField(PageContext& ctx, const QString& key)
{
    // Empty parts are skipped, so ";5;;3;" gives two elements and an empty field gives an empty
    // list.
    const QStringList elements = ctx.fields().value(key).split(u';', Qt::SkipEmptyParts);
    if (elements.size() > MaxIdListEntries)
        return HttpReply::Error(Message::TooLong(key));
    QList<qint64> ids;
    QSet<qint64> seen;
    // Any bad or inactive element refuses the whole list. Every element, duplicates included, is
    // looked up, but each id is kept once in first-seen order; for example, "5;3;5" gives [5, 3].
    for (const QString& element : elements) {
        const std::optional<qint32> id = ParseWireNumber(element);
        if (!id)
            return HttpReply::Error(Message::BadParameter(key));
        if (!FindActiveStaff(ctx.db(), ctx.companyId(), *id))
            return HttpReply::Error(NoSuchStaff);
        if (!seen.contains(*id))
            ids.append(*id);
        seen.insert(*id);
    }
    return ids;
}

std::variant<qint64, HttpReply> ActiveStaffField(PageContext& ctx, const QString& key)
{
    // Delegates to NumberField, so a malformed id gets the same BadParameter refusal.
    const auto id = NumberField(ctx, key);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&id))
        return *refusal;
    if (!FindActiveStaff(ctx.db(), ctx.companyId(), std::get<qint32>(id)))
        return HttpReply::Error(NoSuchStaff);
    return qint64(std::get<qint32>(id));
}

void DropFromOrder(Db& db, int companyId, OrderHalf half, qint64 id)
{
    const QString order = db.prepare("SELECT order_text FROM company WHERE id = ?")
                              .bind(1, companyId)
                              .singleText()
                              .value_or(QString());
    const qsizetype split = order.indexOf(OrderHalves);
    // If there is no "||", the row is left untouched and no UPDATE runs.
    if (split < 0)
        return;
    // Only the first "||" splits the text; everything after it forms the second half.
    QStringList halves{order.left(split), order.mid(split + OrderHalves.size())};
    QString& changed = halves[half == OrderHalf::Departments ? 0 : 1];
    QStringList ids = changed.split(u';');
    // Only whole elements equal to the id are removed, every occurrence. For example, dropping 7
    // from "3;7;12" leaves "3;12", and dropping 1 would not touch 12.
    ids.removeAll(QString::number(id));
    changed = ids.join(u';');
    db.prepare("UPDATE company SET order_text = ? WHERE id = ?")
        .bind(1, halves.join(OrderHalves))
        .bind(2, companyId)
        .run();
}

// Stores the given time in the wire date format as the company's change time.
void MarkCompanyChanged(Db& db, int companyId, const QDateTime& now)
{
    db.prepare("UPDATE company SET changed_at = ? WHERE id = ?")
        .bind(1, FormatWireDateTime(now))
        .bind(2, companyId)
        .run();
}
