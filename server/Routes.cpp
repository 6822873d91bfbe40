/*
 * Turns a raw, percent-encoded request path into a Route: DecodePath first decodes and vets the
 * bytes, then ResolveRoute splits the result into segments and matches the segment count and fixed
 * names against each known URL shape. Decoding lower-cases the whole path, so every literal
 * compared below is lower-case and the patterns only need lower-case hex and names. Any failed
 * check returns the default Route, whose kind is NotFound. CompanyFolderName builds the folder
 * segment that companyFolder parses back.
 */
#include "server/Routes.h"

#include <QByteArrayList>
#include <QRegularExpression>

#include <cctype>
#include <optional>

namespace {

std::optional<QByteArray> DecodePath(QByteArrayView path)
{
    QByteArray out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // A "%" needs two hex digits after it. For "/a%2" (size 4), i is 2 and i + 2 is 4, so
            // the whole path is refused rather than the percent being kept literally.
            if (i + 2 >= path.size() || !isxdigit(uchar(path[i + 1])) || !isxdigit(uchar(path[i + 2])))
                return std::nullopt;
            // For example, "%41" gives 0x41, the letter A, which the final toLower turns into "a".
            c = char(QByteArray(path.sliced(i + 1, 2).data(), 2).toInt(nullptr, 16));
            // An encoded "/" would hide a segment boundary from the checks below.
            if (c == '/')
                return std::nullopt;
            i += 2;
        }
        // Tested after decoding, so "%00" and "%5C" are refused just like a literal NUL or
        // backslash.
        if (c == '\0' || c == '\\')
            return std::nullopt;
        out += c;
    }
    // Runs on the decoded bytes, so "%2E%2E" is refused too. It also refuses any name merely
    // containing "..", such as "a..b".
    if (out.contains(".."))
        return std::nullopt;
    return out.toLower();
}

}  // namespace

Route ResolveRoute(QByteArrayView rawPath)
{
    Route route;
    const std::optional<QByteArray> decoded = DecodePath(rawPath);
    if (!decoded || !decoded->startsWith('/'))
        return route;
    // The leading "/" is dropped first, so "/task/x" splits into "task" and "x". A trailing slash
    // or "//" yields an empty segment, which the loop below refuses.
    const QByteArrayList segments = decoded->sliced(1).split('/');
    for (const QByteArray& segment : segments) {
        if (segment.isEmpty() || segment == ".")
            return route;
    }

    // Static, so each pattern is compiled once. anchoredPattern makes every match cover the whole
    // segment.
    static const QRegularExpression updatePage(QRegularExpression::anchoredPattern(QStringLiteral("pro_[0-9]+\\.htm")));
    static const QRegularExpression companyFolder(QRegularExpression::anchoredPattern(QStringLiteral("e([0-9]{6})")));
    static const QRegularExpression ticket(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    // The file ID has no leading zero and at most 18 digits, and the piece at most 9, so the
    // toLongLong calls below cannot overflow qint64.
    static const QRegularExpression piece(
        QRegularExpression::anchoredPattern(QStringLiteral("([1-9][0-9]{0,17})_([0-9]{1,9})\\.rar")));
    const auto text = [&](qsizetype i) { return QString::fromLatin1(segments[i]); };

    if (segments.size() == 1 && segments[0] == "taskurl.asp") {
        route.kind = Route::Kind::ProviderLookup;
    } else if (segments.size() == 1 && segments[0] == "support.htm") {
        route.kind = Route::Kind::SupportPage;
    } else if (segments.size() == 3 && segments[0] == "osmerinsoft" && segments[1] == "downpage"
               && updatePage.match(text(2)).hasMatch()) {
        route.kind = Route::Kind::UpdatePage;
    } else if (segments.size() == 2 && segments[0] == "task" && segments[1] == "test.php") {
        route.kind = Route::Kind::ProviderTest;
    } else if (segments.size() == 3 && segments[0] == "task" && segments[1] == "taskserver") {
        route.kind = Route::Kind::ProviderPage;
        route.page = text(2);
    } else if (segments.size() == 5 && segments[0] == "task" && segments[2] == "dl") {
        const QRegularExpressionMatch folder = companyFolder.match(text(1));
        const QRegularExpressionMatch file = piece.match(text(4));
        // If the folder, the ticket or the file name fails to match, the route stays NotFound.
        if (folder.hasMatch() && ticket.match(text(3)).hasMatch() && file.hasMatch()) {
            route.kind = Route::Kind::PieceFile;
            // Six digits always fit an int: "e000042" gives 42.
            route.companyId = folder.captured(1).toInt();
            route.ticket = text(3);
            route.fileId = file.captured(1).toLongLong();
            route.piece = file.captured(2).toLongLong();
        }
    } else if (segments.size() == 3 && segments[0] == "task") {
        const QRegularExpressionMatch folder = companyFolder.match(text(1));
        if (folder.hasMatch()) {
            route.kind = Route::Kind::CompanyPage;
            route.companyId = folder.captured(1).toInt();
            route.page = text(2);
        }
    }
    return route;
}

QString CompanyFolderName(int companyId)
{
    return QStringLiteral("e%1").arg(companyId, 6, 10, QLatin1Char('0'));
}
