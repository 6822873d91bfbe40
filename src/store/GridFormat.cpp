/*
 * Turns stored values into cell texts and supplies the number, date and colour helpers behind
 * them. Date patterns from the settings are split once by DatePieces into DatePiece runs, with
 * "MM" settled as month or minute by its neighbouring fields. FormatDate writes a Stamp through
 * those pieces, and QtDatePattern writes the same pieces back out as a Qt pattern with literal
 * letters quoted. CellFormatter splits its patterns in the constructor, and text() chooses a form
 * by the QVariant's type, reading strings in the stored date form as dates.
 */
#include "store/GridFormat.h"

#include "base/Settings.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>

#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// ASCII digits only, unlike QChar::isDigit, which also accepts digits of other scripts.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Does no bounds or digit check; callers must have verified both first.
int Digits(const QString& s, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i)
        n = n * 10 + (s.at(i).unicode() - u'0');
    return n;
}

// A date and time of day as plain numbers: cheaper to read and write than QDate and QTime.
struct Stamp {
    // All fields start at zero, so a default Stamp has month 0 and is invalid.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    bool isValid() const
    {
        return QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second);
    }
    // Not after 1900-01-01 00:00, the date stored for "not set".
    bool isUnset() const
    {
        // Compared field by field down to the minute, with seconds ignored: 1900-01-01 00:00:59
        // and any earlier time count as unset, while 1900-01-01 00:01 does not.
        return std::tie(year, month, day, hour, minute) <= std::make_tuple(1900, 1, 1, 0, 0);
    }
};

Stamp StampOf(const QDate& date, const QTime& time)
{
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

// "YYYY-MM-DD HH:MM:SS", the only form dates are stored in.
bool ParseStoredDateTime(const QString& s, Stamp* stamp)
{
    // Separators are checked before the digits, so any string of another length or layout is
    // rejected without reading numbers.
    if (s.size() != 19 || s.at(4) != u'-' || s.at(7) != u'-' || s.at(10) != u' '
        || s.at(13) != u':' || s.at(16) != u':')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!IsDigit(s.at(i)))
            return false;
    *stamp = {Digits(s, 0, 4),  Digits(s, 5, 2),  Digits(s, 8, 2),
              Digits(s, 11, 2), Digits(s, 14, 2), Digits(s, 17, 2)};
    // Rejects well-formed but impossible values, such as month 13, hour 24 or day 31 in a 30-day
    // month.
    return stamp->isValid();
}

// Splits a settings pattern into Qt fields: "MM" is minutes right after an hour field or
// right before a seconds field, else the month; "NN" is minutes too.
QList<DatePiece> DatePieces(const QString& pattern)
{
    QList<DatePiece> pieces;
    // Letters are matched case-insensitively, and each run of one letter becomes a single field
    // piece, while every other character joins the current literal piece. "MM-DD HH:MM" splits
    // into M×2, "-", D×2, " ", H×2, ":" and M×2.
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i).toUpper();
        if (QStringView(u"YMDHNS").contains(c)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern.at(j).toUpper() == c)
                ++j;
            pieces.append(DatePiece{c, j - i, {}});
            i = j;
        } else {
            // A new literal piece starts only after a field piece, so adjacent literal characters
            // share one piece.
            if (pieces.isEmpty() || !pieces.last().field.isNull())
                pieces.append(DatePiece{});
            pieces.last().literal += pattern.at(i);
            ++i;
        }
    }

    // previous keeps the letter as written in the pattern, before it is mapped. In the example
    // above, the first MM stays the month because its next field is D. The second becomes "mm",
    // because it follows H. The result is "MM-dd HH:mm".
    QChar previous;
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        DatePiece& piece = pieces[p];
        if (piece.field.isNull())
            continue;
        const QChar field = piece.field;
        QChar next;
        // Literal pieces have a null field and are skipped, so next is the following field piece
        // itself.
        for (qsizetype n = p + 1; n < pieces.size() && next.isNull(); ++n)
            next = pieces.at(n).field;
        switch (field.unicode()) {
        case u'Y':
            piece.field = u'y';
            // Three or more Y become a four-digit year and one or two a two-digit year, the only
            // widths FormatDate writes.
            piece.count = piece.count >= 3 ? 4 : 2;
            break;
        case u'M':
            if (previous == u'H' || next == u'S') {
                piece.field = u'm';
                piece.count = std::min<qsizetype>(piece.count, 2);
            } else {
                piece.count = std::min<qsizetype>(piece.count, 4);
            }
            break;
        case u'D':
            piece.field = u'd';
            piece.count = std::min<qsizetype>(piece.count, 4);
            break;
        case u'H':
            piece.count = std::min<qsizetype>(piece.count, 2);
            break;
        case u'N':
            piece.field = u'm';
            piece.count = std::min<qsizetype>(piece.count, 2);
            break;
        case u'S':
            piece.field = u's';
            piece.count = std::min<qsizetype>(piece.count, 2);
            break;
        }
        previous = field;
    }
    return pieces;
}

// The sign goes before the zero padding, so -5 at width 2 gives "-05". Negating through quint64
// also handles the smallest qint64, and twenty places hold any 64-bit magnitude.
void AppendNumber(QString& out, qint64 n, qsizetype width)
{
    char16_t digits[20];
    qsizetype count = 0;
    quint64 v = n < 0 ? 0 - static_cast<quint64>(n) : static_cast<quint64>(n);
    do {
        digits[count++] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v);
    if (n < 0)
        out += u'-';
    for (qsizetype i = count; i < width; ++i)
        out += u'0';
    while (count)
        out += QChar(digits[--count]);
}

// The same text QLocale::c() gives for the Qt pattern of these pieces.
QString FormatDate(const QList<DatePiece>& pieces, const Stamp& t)
{
    QString out;
    out.reserve(24);
    for (const DatePiece& piece : pieces) {
        const qsizetype n = piece.count;
        // A count of 3 writes the short month or day name and 4 the long one; 1 or 2 write the
        // number.
        const auto name = n == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
        switch (piece.field.unicode()) {
        case 0:
            out += piece.literal;
            break;
        case u'y':
            // A two-letter year takes the last two digits and pads them, so year 2005 with "yy"
            // writes "05".
            AppendNumber(out, n == 4 ? t.year : t.year % 100, n);
            break;
        case u'M':
            if (n <= 2)
                AppendNumber(out, t.month, n);
            else
                out += QLocale::c().monthName(t.month, name);
            break;
        case u'd':
            if (n <= 2)
                AppendNumber(out, t.day, n);
            else
                out += QLocale::c().dayName(QDate(t.year, t.month, t.day).dayOfWeek(), name);
            break;
        case u'H':
            AppendNumber(out, t.hour, n);
            break;
        case u'm':
            AppendNumber(out, t.minute, n);
            break;
        case u's':
            AppendNumber(out, t.second, n);
            break;
        }
    }
    return out;
}

}  // namespace

// Half-way values round to the even whole number, e.g. 49999.5 becomes 50000. A count of zero or
// fewer columns is treated as one, giving 349998.
int GridRowCapacity(int columns)
{
    const double cells = 350000.0 / std::max(columns, 1) - 0.5;
    const double whole = std::floor(cells);
    const double fraction = cells - whole;
    double rounded = whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        rounded = whole + 1;
    return static_cast<int>(rounded) - 2;
}

// Field pieces are written as Qt letters and counts. ASCII letters in literal text are wrapped in
// single quotes so Qt does not read them as fields, and a quote in the literal becomes "''" after
// closing any open run. "DD at HH" becomes "dd 'at' HH"; literals that are not letters, such as
// "年" or "-", stay unquoted.
QString QtDatePattern(const QString& pattern)
{
    QString out;
    for (const DatePiece& piece : DatePieces(pattern)) {
        if (!piece.field.isNull()) {
            out += QString(piece.count, piece.field);
            continue;
        }
        bool quoted = false;
        for (QChar c : piece.literal) {
            if (c == u'\'') {
                if (quoted)
                    out += u'\'';
                quoted = false;
                out += u"''";
                continue;
            }
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            if (letter != quoted) {
                out += u'\'';
                quoted = letter;
            }
            out += c;
        }
        if (quoted)
            out += u'\'';
    }
    return out;
}

quint32 ColourFromNumber(qint64 number)
{
    // Only the low 24 bits count. 0x0000FF, with red in the lowest byte, becomes 0xFFFF0000.
    const quint32 bgr = number == 0 ? 65793u : static_cast<quint32>(number) & 0xFFFFFFu;
    const quint32 r = bgr & 0xFF;
    const quint32 g = (bgr >> 8) & 0xFF;
    const quint32 b = (bgr >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The plain pattern serves every field other than D1 to D5; shortDates drops the year from it. The
// five named patterns come from consecutive setting keys starting at DateFormatD1Setting.
CellFormatter::CellFormatter(const Settings& settings, bool shortDates)
    : plainDatePattern_(DatePieces(shortDates ? u"MM-DD HH:MM"_s : u"YYYY-MM-DD HH:MM"_s))
{
    for (int n = 0; n < 5; ++n)
        datePatterns_[n] = DatePieces(settings.text(DateFormatD1Setting + n));
}

// numeric is cleared first, so a null or non-number value always reports false. Integers are
// padded to two digits only for two-letter fields starting with 'C', e.g. "C1" with 7 gives "07".
// Doubles always show two decimals, 3.14159 giving "3.14". A string not in the stored date form
// comes back unchanged.
QString CellFormatter::text(const QString& field, const QVariant& value, bool* numeric) const
{
    if (numeric)
        *numeric = false;
    if (value.isNull())
        return {};

    Stamp stamp;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: {
        if (numeric)
            *numeric = true;
        QString text;
        AppendNumber(text, value.toLongLong(), field.size() == 2 && field.at(0) == u'C' ? 2 : 1);
        return text;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        if (numeric)
            *numeric = true;
        return QString::number(value.toDouble(), 'f', 2);
    case QMetaType::Bool:
        return value.toBool() ? u"√"_s : QString();
    case QMetaType::QDateTime:
        stamp = StampOf(value.toDateTime().date(), value.toDateTime().time());
        break;
    case QMetaType::QDate:
        stamp = StampOf(value.toDate(), QTime(0, 0));
        break;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!ParseStoredDateTime(text, &stamp))
            return text;
        break;
    }
    default:
        return value.toString();
    }

    // Invalid and unset dates show as empty cells rather than as 1900 dates.
    if (!stamp.isValid() || stamp.isUnset())
        return {};
    // Fields "D1" to "D5" pick the matching settings pattern, e.g. "D3" uses datePatterns_[2]; any
    // other field uses the plain pattern.
    const bool namedFormat = field.size() == 2 && field.at(0) == u'D' && field.at(1) >= u'1'
                             && field.at(1) <= u'5';
    return FormatDate(namedFormat ? datePatterns_[field.at(1).unicode() - u'1'] : plainDatePattern_,
                      stamp);
}
