/*
 * Serves the pages that change tasks: a save that creates or changes one, taking and releasing its
 * edit lock, and deleting it. TaskModiPage reads the request's fields by lower-case key and checks
 * them once into an Incoming, then hands nID 0 to CreateTask and any other ID to ChangeTask. Each
 * page opens a transaction before it loads the task, checks the caller's roles and any live lock
 * inside it, and commits only after every check has passed. TaskStore does every read and write,
 * and role lists, document lists and dates go through the wire helpers so that stored values keep
 * their stored forms.
 */
#include "server/TaskWritePages.h"

#include "server/Directory.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/RequestDates.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "server/TaskClock.h"
#include "server/TaskStore.h"
#include "server/TextRules.h"
#include "wire/DocumentList.h"
#include "wire/Framing.h"
#include "wire/RoleList.h"
#include "wire/TaskCodes.h"
#include "wire/WireNumber.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

// Lengths are measured on the WireSafe form, whose replacements can change a text's length.
// MaxIdListEntries bounds how many entries ParseRoleList finds in sSID, not its characters.
constexpr qsizetype MaxTaskText = 20000;
constexpr qsizetype MaxAutoKey = 100;
constexpr qsizetype MaxIdListEntries = 2000;
// The lock page answers a missing task with NotFound; the save and delete pages answer with
// TaskGone.
const QString NotFound = QStringLiteral("没找到记录！");
const QString TaskGone = QStringLiteral("任务不存在或已被删除");

// Role codes as plain ints, so they compare directly with RoleEntry::role and with the sets
// RolesOf builds.
constexpr int Originator = int(TaskRole::Originator);
constexpr int Executor = int(TaskRole::Executor);
constexpr int Confirmer = int(TaskRole::Confirmer);

// The fields of a request by lower-case key, the first occurrence of each.
QHash<QString, QString> FieldsByKey(const PageContext& ctx)
{
    QHash<QString, QString> byKey;
    for (const auto& [key, value] : ctx.fields().pairs()) {
        // Keys match whatever their letter case: "nID", "NID" and "nid" all land under "nid", and
        // a later duplicate in any case is ignored.
        const QString lower = key.toLower();
        if (!byKey.contains(lower))
            byKey.insert(lower, value);
    }
    return byKey;
}

// Every role staffId holds in the list, or an empty set when they hold none, which the pages read
// as "not a participant". One person may hold several roles: listed as originator and confirmer,
// they get {Originator, Confirmer}.
QSet<int> RolesOf(const QString& roleList, qint64 staffId)
{
    QSet<int> roles;
    for (const RoleEntry& entry : ParseRoleList(roleList)) {
        if (entry.staffId == staffId)
            roles.insert(entry.role);
    }
    return roles;
}

// Every entry names an active staff member or is one the stored task already holds (staff
// who have left stay in the history), and the list holds an executor and a confirmer.
bool RolesAcceptable(Db& db, int company, const QList<RoleEntry>& entries, const QList<RoleEntry>& stored = {})
{
    bool executor = false, confirmer = false;
    for (const RoleEntry& entry : entries) {
        // stored defaults to empty, so on creation every entry must be active staff. An empty list
        // fails because neither flag is ever set.
        if (!stored.contains(entry) && !FindActiveStaff(db, company, entry.staffId))
            return false;
        executor = executor || entry.role == Executor;
        confirmer = confirmer || entry.role == Confirmer;
    }
    return executor && confirmer;
}

// Read by its exact key "ID", not through FieldsByKey as the save page reads nID.
std::optional<qint32> TaskIdField(const PageContext& ctx)
{
    return ParseWireNumber(ctx.fields().value(QStringLiteral("ID")));
}

// The values a request carries, checked and in stored form; nothing for an absent key.
struct Incoming {
    QHash<QString, QString> texts;          // lower-case key -> wire-safe text
    QHash<QString, QString> dates;          // lower-case key -> stored date, empty when unset
    std::optional<int> iSTA, iVI;
    // The first problem found. Once it is set, ReadIncoming returns, so texts, dates and codes may
    // then hold only part of the request.
    std::optional<HttpReply> refusal;
};

// Checks the texts, then the dates, then the two codes, each in a fixed order, and stops at the
// first bad value, so the refusal names exactly one field.
Incoming ReadIncoming(const QHash<QString, QString>& fields)
{
    Incoming in;
    // The order of textKeys decides which field a refusal names when several are bad. names maps
    // each lower-case key back to the spelling used in the refusal message.
    static const QStringList textKeys = {u"ssid"_s, u"stcon"_s, u"secon"_s, u"sccon"_s, u"scls"_s,
                                         u"sr3"_s,  u"sr4"_s,   u"sr5"_s,   u"sr6"_s};
    static const QHash<QString, QString> names = {
        {u"ssid"_s, u"sSID"_s}, {u"stcon"_s, u"sTCON"_s}, {u"secon"_s, u"sECON"_s}, {u"sccon"_s, u"sCCON"_s},
        {u"scls"_s, u"sCLS"_s}, {u"sr3"_s, u"sR3"_s},     {u"sr4"_s, u"sR4"_s},     {u"sr5"_s, u"sR5"_s},
        {u"sr6"_s, u"sR6"_s}};
    for (const QString& key : textKeys) {
        if (!fields.contains(key))
            continue;
        const QString value = fields.value(key);
        if (IsBadText(value)) {
            in.refusal = HttpReply::Error(Message::BadParameter(names.value(key)));
            return in;
        }
        const QString safe = WireSafe(value);
        // A text is refused as too long when its WireSafe form passes MaxTaskText, or, for sSID,
        // when it lists more than MaxIdListEntries entries.
        if (safe.size() > MaxTaskText || (key == u"ssid"_s && ParseRoleList(safe).size() > MaxIdListEntries)) {
            in.refusal = HttpReply::Error(Message::TooLong(names.value(key)));
            return in;
        }
        in.texts.insert(key, safe);
    }
    for (const QString& key : {u"d1"_s, u"d2"_s, u"d3"_s, u"d4"_s, u"d5"_s}) {
        if (!fields.contains(key))
            continue;
        // No result means an unreadable date, which refuses the request. An invalid QDateTime is
        // stored as an empty string, so a date the client sends as unset clears the stored one.
        const std::optional<QDateTime> at = ParseRequestDate(fields.value(key));
        if (!at) {
            in.refusal = HttpReply::Error(DateFormatRefused);
            return in;
        }
        in.dates.insert(key, at->isValid() ? StoredServerDate(*at) : QString());
    }
    // Skips once a refusal is set. Texts and dates have already returned on a refusal, so this
    // only matters between the two calls: a bad iSTA stops iVI from being read. Accepted values
    // run from 0 to highest inclusive, so a count of N allows 0 to N−1.
    const auto code = [&](const QString& key, const QString& name, int highest, std::optional<int>& out) {
        if (!fields.contains(key) || in.refusal)
            return;
        const std::optional<qint32> n = ParseWireNumber(fields.value(key));
        if (!n || *n < 0 || *n > highest)
            in.refusal = HttpReply::Error(Message::BadParameter(name));
        else
            out = *n;
    };
    code(u"ista"_s, u"iSTA"_s, TaskStateCount - 1, in.iSTA);
    code(u"ivi"_s, u"iVI"_s, TaskImportanceCount - 1, in.iVI);
    return in;
}

// The document list after a participant's change: an added entry must name an attachment
// the caller may already read, and carries the stored publisher and name; an entry published
// by someone else is removed only by that publisher or an administrator.
std::optional<QString> MergeDocuments(TaskStore& tasks, const StaffRow& caller, const QString& stored,
                                      const QString& incoming)
{
    // Stored entries indexed by document ID, so an incoming ID that is already stored keeps its
    // stored publisher and name whatever the client sends for them.
    QHash<QString, TaskDocument> before;
    for (const TaskDocument& d : ParseDocumentList(stored))
        before.insert(d.id, d);
    QList<TaskDocument> result;
    QSet<QString> kept;
    // An ID repeated in the incoming list is kept once, at its first position.
    for (const TaskDocument& d : ParseDocumentList(incoming)) {
        if (kept.contains(d.id))
            continue;
        if (before.contains(d.id)) {
            result.append(before.value(d.id));
        } else {
            // A new ID must be a wire number that TaskStore finds referable by the caller. Any
            // other ID fails the whole merge, and the caller then refuses the save.
            const std::optional<qint32> fileId = ParseWireNumber(d.id);
            const std::optional<TaskDocument> attachment =
                fileId ? tasks.referableAttachment(*fileId, caller.id, caller.isAdmin) : std::nullopt;
            if (!attachment)
                return std::nullopt;
            result.append(*attachment);
        }
        kept.insert(d.id);
    }
    // Stored entries the client dropped are put back unless the caller may remove them: an
    // administrator, or the entry's publisher, compared as the decimal staff ID. Example: with
    // stored [A by 7, B by 9] and caller 7 sending an empty list, A goes and B is kept.
    for (const TaskDocument& d : ParseDocumentList(stored)) {
        if (!kept.contains(d.id) && !caller.isAdmin && d.publisher != QString::number(caller.id))
            result.append(d);
    }
    // Entries come in incoming order first, followed by any stored entries that were put back.
    return ComposeDocumentList(result);
}

// The client keeps the D6 as the BaseD6 of its next save of the task.
HttpReply SavedReply(const SavedTask& saved)
{
    // Two lines after the success marker, the task number and then its D6, each ended by
    // Marker::LineEnd.
    return HttpReply::Framed(Marker::Success + QStringLiteral("任务号:") + QString::number(saved.id) + Marker::LineEnd
                             + QStringLiteral("D6:") + saved.changedAt + Marker::LineEnd);
}

// AutoKey of a new-task post, checked like the task's texts; empty when absent.
std::variant<QString, HttpReply> ReadAutoKey(const QHash<QString, QString>& fields)
{
    // An absent autokey reads as empty, which passes both checks and turns off replay detection in
    // CreateTask.
    const QString name = QStringLiteral("AutoKey");
    const QString value = fields.value(u"autokey"_s);
    if (IsBadText(value))
        return HttpReply::Error(Message::BadParameter(name));
    const QString key = WireSafe(value);
    if (key.size() > MaxAutoKey)
        return HttpReply::Error(Message::TooLong(name));
    return key;
}

// BaseD6, the D6 of the copy the client's editor loaded, in stored form; empty when that
// copy claims no date, which every stored D6 is newer than.
std::variant<QString, HttpReply> ReadBaseD6(const QHash<QString, QString>& fields)
{
    // Unlike the task's dates, BaseD6 must be present on every change: an absent or empty field is
    // refused. A date the parser reads as unset becomes empty instead.
    const QString text = fields.value(u"based6"_s);
    if (text.isEmpty())
        return HttpReply::Error(Message::BadParameter(QStringLiteral("BaseD6")));
    const std::optional<QDateTime> at = ParseRequestDate(text);
    if (!at)
        return HttpReply::Error(DateFormatRefused);
    return at->isValid() ? StoredServerDate(*at) : QString();
}

HttpReply CreateTask(PageContext& ctx, const Incoming& in, const QString& autoKey)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    TaskStore tasks(db, company);
    const StaffRow& caller = ctx.staff();
    // Roles are taken from the WireSafe sSID text and composed again below, so the stored list is
    // in ComposeRoleList's form.
    const QList<RoleEntry> roles = ParseRoleList(in.texts.value(u"ssid"_s));
    const bool callerOriginates = RolesOf(in.texts.value(u"ssid"_s), caller.id).contains(Originator);
    // The caller must be listed as an originator unless they are an administrator, who may create
    // a task they take no part in.
    if (!RolesAcceptable(db, company, roles) || (!callerOriginates && !caller.isAdmin))
        return HttpReply::Error(Message::BadParameter(QStringLiteral("sSID")));

    // The AutoKey lookup, the insert and rememberAutoKey run in one transaction, so a retry that
    // arrives after the commit finds the key.
    Transaction transaction(db);
    // The routine-task generator posts a due task again every 20 seconds until a reply
    // arrives: a reply lost after the commit must not leave one copy per retry. The D6 is
    // the one of the copy the generator posted, so a colleague's change since is not lost.
    if (!autoKey.isEmpty()) {
        if (const std::optional<SavedTask> saved = tasks.savedUnderAutoKey(caller.id, autoKey))
            return SavedReply(*saved);
    }
    // A new task has no stored list, so every incoming entry must name an attachment the caller
    // may reference.
    const std::optional<QString> documents = MergeDocuments(tasks, caller, {}, in.texts.value(u"sr5"_s));
    if (!documents)
        return HttpReply::Error(QStringLiteral("附件不存在或无权引用"));

    StoredTask task;
    task.createdBy = caller.id;
    task.sSID = ComposeRoleList(roles);
    task.sTCON = in.texts.value(u"stcon"_s);
    task.sECON = in.texts.value(u"secon"_s);
    task.sCCON = in.texts.value(u"sccon"_s);
    // D1 defaults to the current time in stored form when it is absent or unset. D2 to D5 stay as
    // sent, where empty means unset.
    task.D1 = in.dates.value(u"d1"_s).isEmpty() ? StoredServerDate(ctx.now()) : in.dates.value(u"d1"_s);
    task.D2 = in.dates.value(u"d2"_s);
    task.D3 = in.dates.value(u"d3"_s);
    task.D4 = in.dates.value(u"d4"_s);
    task.D5 = in.dates.value(u"d5"_s);
    // D6 comes from TaskClockNow for this company. SavedReply hands it back, and the client sends
    // it as the BaseD6 of its next save.
    task.D6 = TaskClockNow(db, company, ctx.now());
    // An absent state or importance is stored as 0.
    task.iSTA = in.iSTA.value_or(0);
    task.sCLS = in.texts.value(u"scls"_s);
    task.iVI = in.iVI.value_or(0);
    task.sR3 = in.texts.value(u"sr3"_s);
    task.sR4 = in.texts.value(u"sr4"_s);
    task.sR5 = *documents;
    task.sR6 = in.texts.value(u"sr6"_s);
    const SavedTask saved{tasks.insert(task), task.D6};
    // The key is remembered with the new ID and D6, inside the same transaction as the task.
    if (!autoKey.isEmpty())
        tasks.rememberAutoKey(caller.id, autoKey, saved);
    transaction.commit();
    return SavedReply(saved);
}

HttpReply ChangeTask(PageContext& ctx, qint64 id, const Incoming& in, const QHash<QString, QString>& fields)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    TaskStore tasks(db, company);
    const StaffRow& caller = ctx.staff();

    Transaction transaction(db);
    // The load happens inside the transaction, so the role, lock and date checks below and the
    // update all see one state of the task.
    std::optional<StoredTask> task = tasks.load(id);
    if (!task)
        return HttpReply::Error(TaskGone);
    // Rights and locks are checked before in.refusal, so a non-participant or a locked task is
    // answered before a bad field is.
    const QSet<int> roles = RolesOf(task->sSID, caller.id);
    if (roles.isEmpty() && !caller.isAdmin)
        return HttpReply::Error(QStringLiteral("您不是该任务的相关人员，无权修改"));
    // A lock the caller holds, or no live lock, lets the save go on. The holder's staff ID is put
    // into the message.
    if (const std::optional<qint64> holder = tasks.lockedByOther(id, caller.id, ctx.now()))
        return HttpReply::Error(QStringLiteral("该任务正被编辑者:%1编辑，不能保存").arg(*holder));
    if (in.refusal)
        return *in.refusal;
    // The dates are compared as strings: a BaseD6 lower than the stored D6 refuses the save, while
    // an equal or later one passes. An empty BaseD6 is lower than any non-empty stored D6.
    const auto base = ReadBaseD6(fields);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&base))
        return *refusal;
    // A save from a copy older than the stored one would undo a colleague's change unseen.
    if (std::get<QString>(base) < task->D6)
        return HttpReply::Error(QStringLiteral("该任务已被同事修改，请重新打开后再修改"));

    // The roles as loaded, which update needs to record who lost every role in this save.
    const QString rolesBefore = task->sSID;
    const bool admin = caller.isAdmin;
    // An administrator gets the rights of all three roles.
    const bool originator = admin || roles.contains(Originator);
    const bool executor = admin || roles.contains(Executor);
    const bool confirmer = admin || roles.contains(Confirmer);
    // Checked only when the state actually changes. An originator may set any state, an executor
    // only InProgress or AwaitingConfirmation, and a confirmer only Completed; a state resent
    // unchanged passes whoever sends it.
    if (in.iSTA && *in.iSTA != task->iSTA) {
        const int state = *in.iSTA;
        const bool allowed = originator
                             || (executor && (state == Code(TaskState::InProgress) || state == Code(TaskState::AwaitingConfirmation)))
                             || (confirmer && state == Code(TaskState::Completed));
        if (!allowed)
            return HttpReply::Error(QStringLiteral("无权设置该执行状态"));
    }
    // Whoever marks the task submitted or completed dates it when nobody has: the editor
    // fills the date as the state is chosen.
    const bool datesExecution = in.iSTA == Code(TaskState::AwaitingConfirmation) && task->D4.isEmpty();
    const bool datesConfirmation = in.iSTA == Code(TaskState::Completed) && task->D5.isEmpty();
    // The two flags read the stored D4 and D5 before the takes below can change them. So an
    // originator who sets AwaitingConfirmation on a task without D4 may also write D4, which is
    // otherwise the executor's.
    if (in.iSTA)
        task->iSTA = *in.iSTA;
    // Fields the caller may not change keep their stored value: the client sends every
    // field on every save.
    const auto take = [&](bool allowed, const QHash<QString, QString>& from, const QString& key, QString& field) {
        // An absent key leaves the field as stored. A date that is present but unset clears the
        // field, since in.dates holds an empty string for it.
        if (allowed && from.contains(key))
            field = from.value(key);
    };
    // Only an administrator may change sTCON; being the originator is not enough.
    take(admin, in.texts, u"stcon"_s, task->sTCON);
    take(originator, in.dates, u"d2"_s, task->D2);
    take(originator, in.dates, u"d3"_s, task->D3);
    take(originator, in.texts, u"scls"_s, task->sCLS);
    if (originator && in.iVI)
        task->iVI = *in.iVI;
    take(executor, in.texts, u"secon"_s, task->sECON);
    take(executor || datesExecution, in.dates, u"d4"_s, task->D4);
    take(confirmer, in.texts, u"sccon"_s, task->sCCON);
    take(confirmer || datesConfirmation, in.dates, u"d5"_s, task->D5);
    // Any participant may change sR3, sR4 and sR6.
    take(true, in.texts, u"sr3"_s, task->sR3);
    take(true, in.texts, u"sr4"_s, task->sR4);
    take(true, in.texts, u"sr6"_s, task->sR6);

    // Example: stored [A originator, B executor, C confirmer] and sent [X originator, D executor,
    // C confirmer] give [A originator, D executor, C confirmer]. Originators cannot be added or
    // removed through a save.
    if (originator && in.texts.contains(u"ssid"_s)) {
        // The originators stay as stored.
        QList<RoleEntry> entries;
        for (const RoleEntry& entry : ParseRoleList(task->sSID)) {
            if (entry.role == Originator)
                entries.append(entry);
        }
        for (const RoleEntry& entry : ParseRoleList(in.texts.value(u"ssid"_s))) {
            if (entry.role != Originator)
                entries.append(entry);
        }
        // The stored list is passed so that entries already held by staff who have left stay
        // acceptable. The result must still name an executor and a confirmer.
        if (!RolesAcceptable(db, company, entries, ParseRoleList(task->sSID)))
            return HttpReply::Error(Message::BadParameter(QStringLiteral("sSID")));
        task->sSID = ComposeRoleList(entries);
    }

    // Any participant may change the document list; MergeDocuments decides which of the stored
    // entries survive.
    if (in.texts.contains(u"sr5"_s)) {
        const std::optional<QString> documents = MergeDocuments(tasks, caller, task->sR5, in.texts.value(u"sr5"_s));
        if (!documents)
            return HttpReply::Error(QStringLiteral("附件不存在或无权引用"));
        task->sR5 = *documents;
    }

    // The new D6 is derived from the clock and the previous D6 by TaskChangeStamp, and it is
    // returned so the client can save again.
    task->D6 = TaskChangeStamp(db, company, ctx.now(), task->D6);
    // rolesBefore lets update find people who held a role before this save and hold none now.
    tasks.update(*task, rolesBefore);
    transaction.commit();
    return SavedReply({id, task->D6});
}

}  // namespace

HttpReply TaskModiPage(PageContext& ctx)
{
    const QHash<QString, QString> fields = FieldsByKey(ctx);
    // A negative nID is refused; 0 asks for a new task and any positive value names the task to
    // change.
    const std::optional<qint32> id = ParseWireNumber(fields.value(u"nid"_s));
    if (!id || *id < 0)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("nID")));
    // Read for both paths. A creation checks the refusal at once, while ChangeTask checks it only
    // after the role and lock checks.
    const Incoming in = ReadIncoming(fields);
    if (*id == 0) {
        if (in.refusal)
            return *in.refusal;
        // AutoKey is read only for a creation; a change ignores it.
        const auto autoKey = ReadAutoKey(fields);
        if (const HttpReply* refusal = std::get_if<HttpReply>(&autoKey))
            return *refusal;
        return CreateTask(ctx, in, std::get<QString>(autoKey));
    }
    return ChangeTask(ctx, *id, in, fields);
}

HttpReply TaskLockPage(PageContext& ctx)
{
    TaskStore tasks(ctx.db(), ctx.companyId());
    const StaffRow& caller = ctx.staff();
    const std::optional<qint32> id = TaskIdField(ctx);
    if (!id)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));

    // The load, the role and lock checks and the lock write share one transaction.
    Transaction transaction(ctx.db());
    const std::optional<StoredTask> task = tasks.load(*id);
    if (!task)
        return HttpReply::Error(NotFound);
    // Without "编辑者:" the client opens the task view-only.
    if (!caller.isAdmin && RolesOf(task->sSID, caller.id).isEmpty())
        return HttpReply::Error(QStringLiteral("您不是该任务的相关人员"));
    // A lock the caller already holds does not block them; lock is then called again with a new
    // expiry.
    if (const std::optional<qint64> holder = tasks.lockedByOther(*id, caller.id, ctx.now()))
        return HttpReply::Error(QStringLiteral("该任务正被编辑者:%1编辑").arg(*holder));
    // The expiry is in epoch seconds: with lockSeconds at 300, a lock taken at 1,000,000 expires
    // at 1,000,300.
    tasks.lock(*id, caller.id, ctx.now().toSecsSinceEpoch() + ctx.settings().lockSeconds);
    transaction.commit();
    return HttpReply::Framed(Marker::Success + QStringLiteral("已锁定") + Marker::LineEnd);
}

HttpReply TaskUnlockPage(PageContext& ctx)
{
    TaskStore tasks(ctx.db(), ctx.companyId());
    const std::optional<qint32> id = TaskIdField(ctx);
    if (!id)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));

    // No role check and no check that the task exists: the only refusal is a live lock held by
    // somebody else, so an expired lock or the caller's own is removed.
    Transaction transaction(ctx.db());
    if (const std::optional<qint64> holder = tasks.lockedByOther(*id, ctx.staff().id, ctx.now()))
        return HttpReply::Error(QStringLiteral("该任务由编辑者:%1锁定，未解锁").arg(*holder));
    tasks.unlock(*id);
    transaction.commit();
    return HttpReply::Framed(Marker::Success + QStringLiteral("解锁成功") + Marker::LineEnd);
}

HttpReply TaskDelPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    TaskStore tasks(db, company);
    const StaffRow& caller = ctx.staff();
    const std::optional<qint32> id = TaskIdField(ctx);
    if (!id)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));

    Transaction transaction(db);
    const std::optional<StoredTask> task = tasks.load(*id);
    if (!task)
        return HttpReply::Error(TaskGone);
    // Only an originator or an administrator may delete a task, and no other participant.
    if (!caller.isAdmin && !RolesOf(task->sSID, caller.id).contains(Originator))
        return HttpReply::Error(QStringLiteral("只有发起人或管理员可以删除任务"));
    if (const std::optional<qint64> holder = tasks.lockedByOther(*id, caller.id, ctx.now()))
        return HttpReply::Error(QStringLiteral("该任务正被编辑者:%1编辑，不能删除").arg(*holder));
    // The deletion is stamped by the task clock, so a later deletedSince download can find it.
    tasks.remove(*id, caller.id, TaskClockNow(db, company, ctx.now()));
    transaction.commit();
    return HttpReply::Framed(Marker::Success + Marker::LineEnd);
}
