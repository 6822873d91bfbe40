#include "store/GridFormat.h"

#include "store/Settings.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int Digits(const QString& s, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i)
        n = n * 10 + (s.at(i).unicode() - u'0');
    return n;
}

// "YYYY-MM-DD HH:MM:SS", the only form dates are stored in.
bool ParseStoredDateTime(const QString& s, QDate* date, QTime* time)
{
    if (s.size() != 19 || s.at(4) != u'-' || s.at(7) != u'-' || s.at(10) != u' '
        || s.at(13) != u':' || s.at(16) != u':')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!IsDigit(s.at(i)))
            return false;
    *date = QDate(Digits(s, 0, 4), Digits(s, 5, 2), Digits(s, 8, 2));
    *time = QTime(Digits(s, 11, 2), Digits(s, 14, 2), Digits(s, 17, 2));
    return date->isValid() && time->isValid();
}

bool IsUnsetDate(const QDate& date, const QTime& time)
{
    static const QDate unset(1900, 1, 1);
    return date < unset || (date == unset && time.hour() == 0 && time.minute() == 0);
}

QString Repeat(char16_t c, qsizetype n)
{
    return QString(n, QChar(c));
}

}  // namespace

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

QString QtDatePattern(const QString& pattern)
{
    struct Token {
        QChar field;  // upper-case field letter, or null for literal text
        qsizetype length = 0;
        QString literal;
    };
    QList<Token> tokens;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i).toUpper();
        if (QStringView(u"YMDHNS").contains(c)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern.at(j).toUpper() == c)
                ++j;
            tokens.append(Token{c, j - i, {}});
            i = j;
        } else {
            if (tokens.isEmpty() || !tokens.last().field.isNull())
                tokens.append(Token{});
            tokens.last().literal += pattern.at(i);
            ++i;
        }
    }

    QString out;
    QChar previousField;
    for (qsizetype t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens.at(t);
        if (token.field.isNull()) {
            QString quoted;
            bool open = false;
            for (QChar c : token.literal) {
                const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
                if (c == u'\'') {
                    if (open)
                        quoted += u'\'';
                    open = false;
                    quoted += u"''";
                    continue;
                }
                if (letter != open) {
                    quoted += u'\'';
                    open = letter;
                }
                quoted += c;
            }
            if (open)
                quoted += u'\'';
            out += quoted;
            continue;
        }
        QChar nextField;
        for (qsizetype n = t + 1; n < tokens.size() && nextField.isNull(); ++n)
            nextField = tokens.at(n).field;
        const qsizetype len = token.length;
        switch (token.field.unicode()) {
        case u'Y':
            out += len >= 3 ? u"yyyy"_s : u"yy"_s;
            break;
        case u'M':
            if (previousField == u'H' || nextField == u'S')
                out += Repeat(u'm', std::min<qsizetype>(len, 2));
            else
                out += Repeat(u'M', std::min<qsizetype>(len, 4));
            break;
        case u'D':
            out += Repeat(u'd', std::min<qsizetype>(len, 4));
            break;
        case u'H':
            out += Repeat(u'H', std::min<qsizetype>(len, 2));
            break;
        case u'N':
            out += Repeat(u'm', std::min<qsizetype>(len, 2));
            break;
        case u'S':
            out += Repeat(u's', std::min<qsizetype>(len, 2));
            break;
        }
        previousField = token.field;
    }
    return out;
}

quint32 ColourFromNumber(qint64 number)
{
    const quint32 bgr = number == 0 ? 65793u : static_cast<quint32>(number) & 0xFFFFFFu;
    const quint32 r = bgr & 0xFF;
    const quint32 g = (bgr >> 8) & 0xFF;
    const quint32 b = (bgr >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

CellFormatter::CellFormatter(const Settings& settings, bool shortDates)
    : plainDatePattern_(shortDates ? u"MM-dd HH:mm"_s : u"yyyy.MM.dd HH:mm"_s)
{
    for (int n = 0; n < 5; ++n)
        datePatterns_[n] = QtDatePattern(settings.text(DateFormatD1Setting + n));
}

QString CellFormatter::Text(const QString& spec, const QVariant& value, bool* numeric) const
{
    if (numeric)
        *numeric = false;
    if (value.isNull())
        return {};

    QDate date;
    QTime time;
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
        const qint64 n = value.toLongLong();
        if (spec.size() == 2 && spec.at(0) == u'C') {
            const QString digits = QString::number(std::abs(n)).rightJustified(2, u'0');
            return n < 0 ? u'-' + digits : digits;
        }
        return QString::number(n);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        if (numeric)
            *numeric = true;
        return QString::number(value.toDouble(), 'f', 2);
    case QMetaType::Bool:
        return value.toBool() ? u"√"_s : QString();
    case QMetaType::QDateTime:
        date = value.toDateTime().date();
        time = value.toDateTime().time();
        break;
    case QMetaType::QDate:
        date = value.toDate();
        time = QTime(0, 0);
        break;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!ParseStoredDateTime(text, &date, &time))
            return text;
        break;
    }
    default:
        return value.toString();
    }

    if (!date.isValid() || IsUnsetDate(date, time))
        return {};
    const bool namedFormat = spec.size() == 2 && spec.at(0) == u'D' && spec.at(1) >= u'1'
                             && spec.at(1) <= u'5';
    const QString& pattern =
        namedFormat ? datePatterns_[spec.at(1).unicode() - u'1'] : plainDatePattern_;
    return QLocale::c().toString(QDateTime(date, time, Qt::UTC), pattern);
}
