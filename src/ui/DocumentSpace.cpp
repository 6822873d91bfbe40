/*
 * Reads or changes the company's document capacity on its server and caches the values locally
 * under parameter names keyed by company ID. It also formats the settings label, checks the user's
 * capacity answer and asks the server to clear redundant documents. UpdateDocCapacity() goes back
 * to the cached values whenever the server gives no usable answer, so callers always receive the
 * last known state.
 */
#include "ui/DocumentSpace.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "base/Settings.h"
#include "net/ServerPages.h"
#include "org/AdminReply.h"
#include "store/Params.h"
#include "wire/Framing.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The upper limit ReadCapacityAnswer() accepts.
constexpr int MaxCapacityMb = 999999;
constexpr double BytesPerMb = 1024.0 * 1024.0;

// The text after label up to the end of its line; nothing when the label is missing.
std::optional<QString> LineValue(const QString& payload, const QString& label)
{
    // The value runs from just after the label to the next line-end marker, or to the end of the
    // payload when none follows, and is trimmed.
    const qsizetype at = payload.indexOf(label);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + label.size();
    const qsizetype end = payload.indexOf(Marker::LineEnd, from);
    return payload.mid(from, end < 0 ? -1 : end - from).trimmed();
}

// Why a change of the capacity failed: the server's reason inside "修改错误[...]", else what
// the request layer or the server said.
QString CapacityRefusal(const AdminReply& reply)
{
    // Captures the text between the brackets after the error label.
    static const QRegularExpression reason(u"修改错误\\[([^\\]]*)\\]"_s);
    const QRegularExpressionMatch match = reason.match(reply.payload);
    return match.hasMatch() ? match.captured(1) : reply.error;
}

}  // namespace

DocCapacity UpdateDocCapacity(Session& session, int capacityMb)
{
    const QString company = QString::number(session.company.CompanyID);
    // Keying the names by company ID keeps separate values for each company.
    const QString maxName = ParamName::MaxDocSpacePrefix + company;
    const QString usedName = ParamName::UsedDocSpacePrefix + company;
    // A read only fills a label, which the kept values fill as well: it does not keep the
    // settings dialog waiting for further attempts.
    const AdminReply reply = AdminGet(session, CompanyPageURL(session, u"ModiDocCapcity.php"_s) + u"&Capacity="_s
                                                   + QString::number(capacityMb), capacityMb > 0 ? 3 : 1);
    // Both labels must be present; a successful reply missing either one counts as unusable.
    const std::optional<QString> maximum = LineValue(reply.payload, u"最大文档量:"_s);
    const std::optional<QString> usedBytes = LineValue(reply.payload, u"已使文档量:"_s);
    if (!reply.ok() || !maximum || !usedBytes) {
        // Only a failed change that was not cancelled shows a message. A plain read, or a change
        // whose reply lacks the labels, fails silently.
        if (capacityMb > 0 && !reply.ok() && !reply.cancelled())
            session.prompter.message(CapacityRefusal(reply));
        // Returns the cached values, which are empty if nothing was ever read. DocCapacityText()
        // then shows them as unknown.
        return {GetParam(session.db, maxName), GetParam(session.db, usedName)};
    }
    // The maximum is truncated to whole MB. Used bytes become MB with two decimals, so 1572864
    // bytes gives 1572864 / 1048576 = "1.50".
    const DocCapacity read{QString::number(qint64(LeadingNumber(*maximum))),
                           QString::number(LeadingNumber(*usedBytes) / BytesPerMb, 'f', 2)};
    // The cache is updated only after a usable reply.
    SetParam(session.db, maxName, read.maximum);
    SetParam(session.db, usedName, read.used);
    return read;
}

QString DocCapacityText(const DocCapacity& capacity)
{
    // If either value is missing, the label reports the space as unknown rather than showing half
    // of it.
    if (capacity.maximum.isEmpty() || capacity.used.isEmpty())
        return u"已用文档空间：未知"_s;
    return u"已用文档空间："_s + capacity.used + u"MB，最大容量："_s + capacity.maximum + u"MB"_s;
}

QString CapacityPrompt()
{
    return u"请输入服务器允许上传的文档量（单位：MB）："_s;
}

std::optional<CapacityAnswer> ReadCapacityAnswer(const QString& answer)
{
    const QString text = answer.trimmed();
    // An empty or blank answer gives no result, so the caller can treat it as "no answer".
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    const QString notWhole = u"容量必须是1-999999的整数"_s;
    // Only plain digits pass. "-5", "1.5" and "1 000" all get the whole-number refusal.
    if (!digits.match(text).hasMatch())
        return CapacityAnswer{0, notWhole};
    bool fits = false;
    const qint64 value = text.toLongLong(&fits);
    // A digit string too long for qint64 also fails to convert, and it gets the same too-large
    // refusal as "1000000".
    if (!fits || value > MaxCapacityMb)
        return CapacityAnswer{0, u"最大容量不能超过999999MB"_s};
    // "0" and "000" pass the digit check but are below the minimum of 1.
    if (value < 1)
        return CapacityAnswer{0, notWhole};
    // An empty refusal marks an accepted answer.
    return CapacityAnswer{int(value), {}};
}

void ClearRedundantDocuments(Session& session)
{
    const AdminReply reply = AdminGet(session, CompanyPageURL(session, u"DocClear.php"_s));
    // A cancelled request shows nothing.
    if (reply.cancelled())
        return;
    if (reply.ok())
        session.prompter.message(LineValue(reply.payload, Marker::Success).value_or(QString()));
    else
        session.prompter.message(u"服务器上冗余文档清除失败！\n"_s + reply.error);
}
