/*
 * Converts task records between the local table, the grids and the server. TaskColumnNames fixes
 * the column order, KindOfColumn classifies a column by its first letter, and TaskWireFields maps
 * each of the 21 download positions to a column. WirePositions turns that map once into column
 * indexes and kinds for DecodeTaskRecord. EncodeTaskValue and EncodeTaskUpload go the other way,
 * building TaskModi.php bodies. TaskNumber and ParseTaskDate are the lenient readers that both
 * directions share.
 */
#include "tasks/TaskRecord.h"

#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

#include <QRegularExpression>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

QString TextAt(const QStringList& texts, int index)
{
    return index >= 0 && index < texts.size() ? texts.at(index) : QString();
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The caller must already have checked that every character in the range is a digit.
int Digits(QStringView s, qsizetype from, qsizetype count)
{
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i)
        n = n * 10 + (s.at(i).unicode() - u'0');
    return n;
}

// "YYYY-MM-DD HH:MM:SS", the layout every server writes and the one dates are stored in:
// checked without building a moment, which would read the time zone on every call.
bool IsStoredLayoutDate(QStringView s)
{
    if (s.size() != 19 || s.at(4) != u'-' || s.at(7) != u'-' || s.at(10) != u' ' || s.at(13) != u':'
        || s.at(16) != u':')
        return false;
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!IsDigit(s.at(i)))
            return false;
    // Rejects layouts whose numbers name no real moment, such as a thirtieth of February or hour
    // 24.
    return QDate::isValid(Digits(s, 0, 4), Digits(s, 5, 2), Digits(s, 8, 2))
           && QTime::isValid(Digits(s, 11, 2), Digits(s, 14, 2), Digits(s, 17, 2));
}

// Per wire position: the column it fills (-1 none) and how its text is converted.
struct WirePosition {
    int column = -1;
    ColumnKind kind = ColumnKind::None;
};

const std::array<WirePosition, TaskWirePositionCount>& WirePositions()
{
    // Built once, on the first call. Positions with no field keep column -1 and kind None, so
    // decoding skips them. Every named field is in TaskColumnNames, so the other positions get a
    // real column.
    static const std::array<WirePosition, TaskWirePositionCount> positions = [] {
        std::array<WirePosition, TaskWirePositionCount> list{};
        for (int p = 0; p < TaskWirePositionCount; ++p) {
            const QString& field = TaskWireFields()[p];
            if (!field.isEmpty())
                list[p] = {int(TaskColumnNames().indexOf(field)), KindOfColumn(field)};
        }
        return list;
    }();
    return positions;
}

}  // namespace

const QStringList& TaskColumnNames()
{
    static const QStringList names{u"nID"_s, u"sSID"_s, u"sTCON"_s, u"sECON"_s, u"sCCON"_s, u"D1"_s, u"D2"_s,
                                   u"D3"_s,  u"D4"_s,   u"D5"_s,    u"D6"_s,    u"iSTA"_s,  u"sCLS"_s, u"iVI"_s,
                                   u"sR1"_s, u"sR2"_s,  u"sR3"_s,   u"sR4"_s,   u"sR5"_s,   u"sR6"_s};
    return names;
}

ColumnKind KindOfColumn(QStringView column)
{
    if (column.isEmpty())
        return ColumnKind::None;
    // Only the first character counts, lowercased: "D3" is a date, "iSTA" and "nID" are numbers.
    switch (column.front().toLower().unicode()) {
    case u'n':
    case u'i':
        return ColumnKind::Number;
    case u's':
        return ColumnKind::Text;
    case u'd':
        return ColumnKind::Date;
    default:
        return ColumnKind::None;
    }
}

QString TaskStateText(int state)
{
    static const QStringList texts{u"待执行"_s, u"执行中"_s, u"待确认"_s, u"已完成"_s, u"已取消"_s, u"暂停中"_s};
    return TextAt(texts, state);
}

QString TaskStateMenuText(int state)
{
    static const QStringList texts{u"0.待执行"_s, u"1.执行中"_s, u"2.待确认"_s,
                                   u"3.已完成"_s, u"4.已取消"_s, u"5.已暂停"_s};
    return TextAt(texts, state);
}

QString TaskImportanceText(int importance)
{
    static const QStringList texts{u"普通任务"_s, u"重要任务"_s, u"非常重要"_s, u"至关重要"_s};
    return TextAt(texts, importance);
}

QString TaskRoleCaption(int role)
{
    static const QStringList texts{u"发起人"_s, u"执行人"_s, u"确认人"_s, u"知情人"_s};
    return TextAt(texts, role);
}

const QString& MyMissionColumns()
{
    // Pairs of field:title, each ended by ';'. The same field may appear several times under
    // different titles.
    static const QString columns =
        u"sSID:发起人;sSID:执行人;sSID:确认人;sSID:知情人;sTCON:任务描述;sECON:执行说明;sCCON:确认说明;"
        "D1:发起日期;D2:计划执行日期;D3:计划完成日期;D4:实际完成日期;D5:确认日期;iSTA:执行状态;sCLS:任务类别;"
        "iVI:重要度;sR4:备注;sR5:文档;"_s;
    return columns;
}

QString StoredTaskDate(const QDateTime& at)
{
    // An invalid moment is stored as UnsetTaskDate.
    return at.isValid() ? FormatWireDateTime(at) : UnsetTaskDate;
}

const std::array<QString, TaskWirePositionCount>& TaskWireFields()
{
    static const std::array<QString, TaskWirePositionCount> fields{
        u"nID"_s, u"sSID"_s, QString(), u"sTCON"_s, u"sECON"_s, u"sCCON"_s, u"D1"_s,  u"D2"_s,  u"D3"_s, u"D4"_s, u"D5"_s,
        u"D6"_s,  u"iSTA"_s, u"sCLS"_s, u"iVI"_s,   u"sR1"_s,   QString(),  u"sR3"_s, u"sR4"_s, u"sR5"_s, u"sR6"_s};
    return fields;
}

qint64 TaskNumber(QStringView text)
{
    // An optional sign is accepted, then the digits up to the first non-digit. " -42x" gives -42,
    // and "" or "+" gives 0.
    text = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < text.size() && text.at(i) == u'-';
    if (negative || (i < text.size() && text.at(i) == u'+'))
        ++i;
    // Eighteen digits cannot overflow; longer numbers are out of every column's range anyway.
    qint64 n = 0;
    for (int digits = 0; i < text.size() && IsDigit(text.at(i)); ++i, ++digits)
        if (digits < 18)
            n = n * 10 + (text.at(i).unicode() - u'0');
    return negative ? -n : n;
}

std::optional<DecodedTask> DecodeTaskRecord(QStringView record, DecodedText texts)
{
    const auto text = [texts](QStringView view) {
        // Shared wraps the record's characters without copying them. Copied makes an owned string.
        return texts == DecodedText::Shared ? QString::fromRawData(view.data(), view.size()) : view.toString();
    };
    const QList<QStringView> positions = record.split(Separator::TaskField);
    // Positions beyond the 21st are ignored.
    if (positions.size() < TaskWirePositionCount)
        return std::nullopt;
    const qint64 id = TaskNumber(positions.at(0));
    // The number must fit the int of DecodedTask::id.
    if (id < 1 || id > std::numeric_limits<qint32>::max())
        return std::nullopt;

    DecodedTask task;
    task.id = int(id);
    for (int p = 0; p < TaskWirePositionCount; ++p) {
        const WirePosition& position = WirePositions()[p];
        const QStringView value = positions.at(p);
        switch (position.kind) {
        case ColumnKind::Number:
            task.values[position.column] = TaskNumber(value);
            break;
        case ColumnKind::Text:
            if (value.contains(Separator::LineBreak))
                task.values[position.column] = value.toString().replace(Separator::LineBreak, u"\r\n"_s);
            else
                task.values[position.column] = text(value);
            break;
        case ColumnKind::Date:
            if (value == UnsetWireDateTime) {
                task.values[position.column] = UnsetTaskDate;
            } else if (IsStoredLayoutDate(value)) {
                task.values[position.column] = text(value);
            } else {
                const QDateTime at = ParseTaskDate(value.toString());
                if (!at.isValid())
                    return std::nullopt;
                task.values[position.column] = StoredTaskDate(at);
            }
            break;
        case ColumnKind::None:
            break;
        }
    }
    return task;
}

QDateTime ParseTaskDate(const QString& text)
{
    // Anchored pattern: a four-digit year, a one- or two-digit month and day separated by '-' or
    // '/', and an optional time with optional seconds.
    static const QRegularExpression layout(QRegularExpression::anchoredPattern(
        u"(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?"_s));
    const QRegularExpressionMatch m = layout.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Missing captures read as 0, so a date alone becomes midnight and "9:05" gets 0 seconds.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

std::optional<QString> EncodeTaskValue(const QString& key, const QString& value)
{
    // Numbers are normalised, so "12abc" is sent as "12". Keys of kind None yield nothing and are
    // dropped from the body.
    switch (KindOfColumn(key)) {
    case ColumnKind::Text:
        return value;
    case ColumnKind::Number:
        return QString::number(TaskNumber(value));
    case ColumnKind::Date: {
        const QDateTime at = ParseTaskDate(value);
        return at.isValid() ? StoredTaskDate(at) : UnsetTaskDate;
    }
    case ColumnKind::None:
        break;
    }
    return std::nullopt;
}

QString EncodeTaskUpload(int taskId, const QList<std::pair<QString, QString>>& values)
{
    QString body = u"nID="_s + QString::number(taskId);
    for (const auto& [key, value] : values) {
        // The task number leads the body; a second one would only be ignored.
        if (key.compare(u"nID"_s, Qt::CaseInsensitive) == 0)
            continue;
        if (const std::optional<QString> encoded = EncodeTaskValue(key, value))
            body += u'&' + key + u'=' + EncodeFormText(*encoded);
    }
    return body;
}
