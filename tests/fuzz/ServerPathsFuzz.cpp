// A request target as zentrel-server meets it: the path before "?" resolved to a route,
// then accepted as a page of the table or answered 404, for a server hosting company 1.

#include "FuzzInput.h"

#include "server/Provisioning.h"
#include "server/Routes.h"
#include "server/Schema.h"
#include "server/Site.h"
#include "server/Sqlite.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cctype>

namespace {

// Opens one database for the whole process, in a temporary folder, migrates its schema and adds
// company 1, so every input's page lookups run against the same single hosted company. The lambda
// runs only on the first call; later calls return the same database.
Db& Database()
{
    // Declared before the database, so it is built first and, as function statics are destroyed in
    // reverse order, removed only after the database that lives in it.
    static QTemporaryDir folder;
    static const std::unique_ptr<Db> db = [] {
        std::unique_ptr<Db> opened = Db::Open(folder.filePath(QStringLiteral("fuzz.db")));
        MigrateSchema(*opened);
        AddCompany(*opened, {1, QStringLiteral("公司"), QStringLiteral("a"), QStringLiteral("b")}, 1,
                   QDateTime::currentDateTime());
        return opened;
    }();
    return *db;
}

// Checks what a resolved route may hold. A NotFound route carries nothing to check. Any other
// route needs a company number of at most six digits and a page name with no separator, no ".."
// and no NUL. Piece files need positive numbers and a 32-digit hex ticket. Company and provider
// pages must also resolve again to themselves.
void CheckRoute(const Route& route)
{
    if (route.kind == Route::Kind::NotFound)
        return;
    Require(route.companyId >= 0 && route.companyId <= 999999, "a company folder has six digits");
    for (const QString& hidden : {QStringLiteral("/"), QStringLiteral("\\"), QStringLiteral(".."), QString(QChar::Null)})
        Require(!route.page.contains(hidden), "a page name holds no path of its own and no NUL");
    if (route.kind == Route::Kind::PieceFile) {
        // Piece files are read from a path built of these: numbers and a hex ticket only.
        Require(route.fileId > 0 && route.piece >= 0, "a piece names a file and a piece by number");
        Require(route.ticket.size() == 32
                    && std::all_of(route.ticket.begin(), route.ticket.end(), [](QChar c) { return isxdigit(c.unicode()); }),
                "a ticket is 32 hex digits");
    }
    if (route.kind != Route::Kind::CompanyPage && route.kind != Route::Kind::ProviderPage)
        return;
    // The page found again under its folder, written with every byte escaped.
    const QByteArray folder = route.kind == Route::Kind::CompanyPage ? CompanyFolderName(route.companyId).toLatin1()
                                                                     : QByteArray("taskserver");
    // QByteArray::toPercentEncoding leaves letters, digits and "-._~" as they are and escapes
    // every other byte. So a page holding a space, "%" or a non-ASCII byte has to decode back to
    // the same name it resolved to.
    const Route again = ResolveRoute("/task/" + folder + '/' + route.page.toLatin1().toPercentEncoding());
    Require(again.kind == route.kind && again.companyId == route.companyId && again.page == route.page,
            "a resolved page resolves again to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray target = FuzzBytes(data, size);
    const qsizetype mark = target.indexOf('?');
    // Only the part before the first "?" is routed, and the query never takes part. For example,
    // "/task/x/a.php?b?c" routes as "/task/x/a.php".
    const QByteArray path = mark < 0 ? target : target.first(mark);
    const Route route = ResolveRoute(path);
    CheckRoute(route);

    // Built once and shared by every input, as the database is.
    static Site site(SiteSettings{});
    // Both methods must agree with the route. A page call needs a route and a spec, and a company
    // page opens only for company 1. A reply for a path with no route must be 404. A reply for a
    // route that does exist is not checked.
    for (const QByteArrayView method : {QByteArrayView("GET"), QByteArrayView("POST")}) {
        const std::variant<HttpReply, Site::PageCall> opened = site.open(method, path, Database());
        if (const Site::PageCall* call = std::get_if<Site::PageCall>(&opened)) {
            Require(call->spec && route.kind != Route::Kind::NotFound, "only a route leads to a page");
            Require(route.kind != Route::Kind::CompanyPage || route.companyId == 1, "only a hosted company's pages open");
        } else if (route.kind == Route::Kind::NotFound) {
            Require(std::get<HttpReply>(opened).status == 404, "a path that leads nowhere is 404");
        }
    }
    return 0;
}
