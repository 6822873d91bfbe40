/*
 * Implements the text rules that request values pass through. WireSafe first rewrites every
 * line-end marker, in any letter case, into a full-width form, then runs the replacement table in
 * order, and finally collapses runs of closing double brackets. CheckName and CheckLogin judge
 * names after trimming, and NameRefusal turns their verdict into a reply message. The other
 * helpers escape ampersands, write line breaks as the reply separator, and spot text that arrived
 * undecodable.
 */
#include "server/TextRules.h"

#include "server/Messages.h"
#include "wire/Framing.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

constexpr qsizetype MaxNameLength = 100;

// Full-width look-alikes keep the text readable while no longer matching a marker.
const std::array<std::pair<QString, QString>, 10>& Replacements()
{
    // Each pair is applied until it no longer matches before the next one runs, so the order
    // matters: "【【" is handled after every marker has been rewritten.
    static const std::array<std::pair<QString, QString>, 10> table{{
        {QStringLiteral("<|"), QStringLiteral("＜|")},
        {Separator::Field, QStringLiteral("［+］")},
        {Separator::StaffField, QStringLiteral("｜+｜")},
        {QStringLiteral("(+)"), QStringLiteral("（+）")},
        {QStringLiteral("[="), QStringLiteral("［=")},
        {Marker::ValueOpen, QStringLiteral("＜＜")},
        {Marker::ValueClose, QStringLiteral("＞＞")},
        {Marker::Error, QStringLiteral("ERROR：")},
        {Marker::Success, QStringLiteral("SUCCESS：")},
        {QStringLiteral("【【"), QStringLiteral("【")},
    }};
    return table;
}

}  // namespace

QString WireSafe(const QString& text)
{
    static const QRegularExpression lineBreak(QRegularExpression::escape(Marker::LineEnd),
                                              QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(lineBreak, QStringLiteral("＜BR＞"));
    for (const auto& [from, to] : Replacements()) {
        // "【【【" needs two passes to come down to one bracket pair that is safe.
        while (out.contains(from))
            out.replace(from, to);
    }
    // Closing brackets collapse the same way, so "】】】" ends as "】".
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
    // '‖' is refused inside a name.
    if (trimmed.contains(u'‖'))
        return NameProblem::Separator;
    return std::nullopt;
}

std::optional<QString> NameRefusal(const QString& name, const QString& key)
{
    const std::optional<NameProblem> problem = CheckName(name);
    if (!problem)
        return std::nullopt;
    return *problem == NameProblem::TooLong ? QStringLiteral("内容过长：") + key : Message::BadParameter(key);
}

std::optional<NameProblem> CheckLogin(const QString& login)
{
    if (const auto problem = CheckName(login))
        return problem;
    static const QString forbidden = QStringLiteral(" &＆\"';|");
    // Checked on the trimmed text, so only inner characters count: a space, either ampersand,
    // either quote, a semicolon, a pipe or any other whitespace refuses the login.
    for (const QChar c : login.trimmed()) {
        if (forbidden.contains(c) || c.isSpace())
            return NameProblem::LoginCharacter;
    }
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    // The pattern is anchored, so only an all-digit login is refused: "12345" fails while "a123"
    // passes.
    if (digits.match(login.trimmed()).hasMatch())
        return NameProblem::LoginDigitsOnly;
    return std::nullopt;
}

QString EscapeAmpersands(const QString& text)
{
    QString out = text;
    return out.replace(u'&', Separator::Ampersand);
}

QString WireLineBreaks(QString text)
{
    // CRLF is replaced first, so it becomes one separator rather than two.
    return text.replace(QStringLiteral("\r\n"), Separator::LineBreak)
        .replace(u'\r', Separator::LineBreak)
        .replace(u'\n', Separator::LineBreak);
}

bool IsBadText(const QString& text)
{
    return text.contains(QChar::ReplacementCharacter) || text.contains(QChar::Null);
}
