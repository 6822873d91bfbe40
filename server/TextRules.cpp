#include "server/TextRules.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

constexpr qsizetype MaxNameLength = 100;

// Full-width look-alikes keep the text readable while no longer matching a marker.
const std::array<std::pair<QString, QString>, 10>& Replacements()
{
    static const std::array<std::pair<QString, QString>, 10> table{{
        {QStringLiteral("<|"), QStringLiteral("＜|")},
        {QStringLiteral("[+]"), QStringLiteral("［+］")},
        {QStringLiteral("|+|"), QStringLiteral("｜+｜")},
        {QStringLiteral("(+)"), QStringLiteral("（+）")},
        {QStringLiteral("[="), QStringLiteral("［=")},
        {QStringLiteral("<<"), QStringLiteral("＜＜")},
        {QStringLiteral(">>"), QStringLiteral("＞＞")},
        {QStringLiteral("ERROR:"), QStringLiteral("ERROR：")},
        {QStringLiteral("SUCCESS:"), QStringLiteral("SUCCESS：")},
        {QStringLiteral("【【"), QStringLiteral("【")},
    }};
    return table;
}

}  // namespace

QString WireSafe(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("<BR>"), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(lineBreak, QStringLiteral("＜BR＞"));
    for (const auto& [from, to] : Replacements()) {
        // "【【【" needs two passes to come down to one bracket pair that is safe.
        while (out.contains(from))
            out.replace(from, to);
    }
    while (out.contains(QStringLiteral("】】")))
        out.replace(QStringLiteral("】】"), QStringLiteral("】"));
    return out;
}

std::optional<NameProblem> CheckName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return NameProblem::Empty;
    if (trimmed.size() > MaxNameLength)
        return NameProblem::TooLong;
    if (trimmed.contains(u'‖'))
        return NameProblem::Separator;
    return std::nullopt;
}

std::optional<NameProblem> CheckLogin(const QString& login)
{
    if (const auto problem = CheckName(login))
        return problem;
    static const QString forbidden = QStringLiteral(" &＆\"';|");
    for (const QChar c : login.trimmed()) {
        if (forbidden.contains(c) || c.isSpace())
            return NameProblem::LoginCharacter;
    }
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    if (digits.match(login.trimmed()).hasMatch())
        return NameProblem::LoginDigitsOnly;
    return std::nullopt;
}

std::optional<qint32> ParseWireNumber(const QString& text)
{
    static const QRegularExpression layout(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,10}")));
    if (!layout.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return qint32(value);
}

QString EscapeAmpersands(const QString& text)
{
    QString out = text;
    return out.replace(u'&', QStringLiteral("&amp;"));
}

bool HasBadEncoding(const QString& text)
{
    return text.contains(QChar::ReplacementCharacter);
}
