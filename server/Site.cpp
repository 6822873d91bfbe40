/*
 * Maps a request path to a page spec and runs the checks that spec demands before its handler.
 * open() resolves the route and picks the spec from the provider table, the company table or a
 * fixed spec. It then confirms that the company exists and that the method fits, and hands back a
 * PageCall. call() decodes the fields and builds a PageContext at a single request time. It then
 * applies the token, sign-in and admin checks in that order. Site also owns the digests, guess
 * limiter and recent sign-ins that pages reach through the context.
 */
#include "server/Site.h"

#include "server/DepartmentPages.h"
#include "server/Directory.h"
#include "server/FilePages.h"
#include "server/LibraryPages.h"
#include "server/Messages.h"
#include "server/OrganisationPages.h"
#include "server/PageContext.h"
#include "server/RightsPages.h"
#include "server/SignInPages.h"
#include "server/StaffPages.h"
#include "server/SpacePages.h"
#include "server/TaskPages.h"
#include "server/TaskWritePages.h"
#include "server/UploadPages.h"

#include <QLatin1StringView>

#include <span>

namespace {

// Limits for the query string, for form bodies and for the two XML upload pages: 8 KiB, 1 MiB and
// 2 MiB.
constexpr qsizetype MaxQueryBytes = 8 * 1024;
constexpr qsizetype MaxFormBodyBytes = 1024 * 1024;
constexpr qsizetype MaxXmlBodyBytes = 2 * 1024 * 1024;

// Caller::Anyone pages check for themselves: Test.php and the lookups need nothing,
// CusVal.php and StaffVal.php refuse in words of their own.
constexpr PageSpec ProviderPages[] = {
    {"cusval.php", false, Caller::Anyone, &CusValPage},
    // The company comes from the token; its administrator's credentials are needed because
    // every staff member knows the company password.
    {"cusmodi.php", false, Caller::Admin, &CusModiPage},
    {"staffmodi.php", true, Caller::Admin, &ProviderStaffModiPage},
};

// Some names, such as test.php and staffmodi.php, also appear among the provider pages with other
// handlers or checks; the route kind decides which table is searched.
constexpr PageSpec CompanyPages[] = {
    {"test.php", false, Caller::Anyone, &TestPage},
    {"users.php", false, Caller::Token, &UsersPage},
    {"usermodi.php", true, Caller::Staff, &UserModiPage},
    {"initdb.php", false, Caller::Admin, &InitDbPage},
    {"staffval.php", false, Caller::Anyone, &StaffValPage},
    {"depalldown.php", false, Caller::Staff, &DepAllDownPage},
    {"depadd.php", false, Caller::Admin, &DepAddPage},
    {"depdel.php", false, Caller::Admin, &DepDelPage},
    {"deprename.php", false, Caller::Admin, &DepRenamePage},
    {"depmodiparent.php", false, Caller::Admin, &DepModiParentPage},
    {"staff_depmodi.php", false, Caller::Admin, &StaffDepModiPage},
    {"setmanager.php", false, Caller::Admin, &SetManagerPage},
    {"staffdown.php", false, Caller::Staff, &StaffDownPage},
    {"staffmodi.php", true, Caller::Admin, &StaffModiPage},
    {"staffdel.php", true, Caller::Admin, &StaffDelPage},
    {"psdmodi.php", false, Caller::Staff, &PsdModiPage},
    {"rightschdown.php", false, Caller::Admin, &RightSchDownPage},
    {"rightschmodi.php", true, Caller::Admin, &RightSchModiPage},
    {"admindown.php", false, Caller::Admin, &AdminDownPage},
    {"adminedit.php", false, Caller::Admin, &AdminEditPage},
    {"ordup.php", true, Caller::Admin, &OrdUpPage},
    {"ord.txt", false, Caller::Token, &OrderFilePage},
    {"btndown.php", false, Caller::Staff, &BtnDownPage},
    {"btnup.php", true, Caller::Staff, &BtnUpPage},
    {"taskview.php", false, Caller::Staff, &TaskViewPage},
    {"taskviewdep.php", false, Caller::Staff, &TaskViewDepPage},
    {"taskdellist.php", false, Caller::Staff, &TaskDelListPage},
    {"taskmodi.php", true, Caller::Staff, &TaskModiPage},
    {"tasklock.php", false, Caller::Staff, &TaskLockPage},
    {"taskunlock.php", false, Caller::Staff, &TaskUnlockPage},
    {"taskdel.php", false, Caller::Staff, &TaskDelPage},
    {"commdocclsalldown.php", false, Caller::Staff, &CommDocClsAllDownPage},
    {"commdocclsadd.php", false, Caller::Admin, &CommDocClsAddPage},
    {"commdocclsdel.php", false, Caller::Admin, &CommDocClsDelPage},
    {"commdocparentchang.php", false, Caller::Staff, &CommDocParentChangPage},
    {"commdocdel.php", false, Caller::Admin, &CommDocDelPage},
    {"commdocrename.php", false, Caller::Admin, &CommDocRenamePage},
    {"commdocfolderrightdown.php", false, Caller::Admin, &CommDocFolderRightDownPage},
    {"commdocfolderrightupdate.php", false, Caller::Admin, &CommDocFolderRightUpdatePage},
    {"docdown.php", false, Caller::Staff, &DocDownPage},
    {"fragmentdownload.php", false, Caller::Staff, &FragmentDownloadPage},
    {"doctempdel.php", false, Caller::Staff, &DocTempDelPage},
    {"down.php", false, Caller::Staff, &DownPage},
    {"fragmentupload.php", true, Caller::Staff, &FragmentUploadPage},
    {"xmlcommdocupload.php", true, Caller::Uploader, &XmlCommDocUploadPage},
    {"xmlupload.php", true, Caller::Uploader, &XmlUploadPage},
    {"modidoccapcity.php", false, Caller::Staff, &ModiDocCapcityPage},
    {"docclear.php", false, Caller::Admin, &DocClearPage},
};

// Routes that name exactly one page get a fixed spec; the provider test shares TestPage with the
// company one.
constexpr PageSpec LookupSpec{"taskurl.asp", false, Caller::Anyone, &ProviderLookupPage};
constexpr PageSpec UpdateSpec{"pro_n.htm", false, Caller::Anyone, &UpdatePage};
constexpr PageSpec ProviderTestSpec{"test.php", false, Caller::Anyone, &TestPage};
constexpr PageSpec SupportSpec{"support.htm", false, Caller::Anyone, &SupportPage};
// A static file: no token, and a plain 404 in the folder of a company not hosted here.
constexpr PageSpec LogoSpec{"logo.jpg", false, Caller::Anyone, &LogoPage};
// Likewise; the ticket in the address stands for the credentials.
constexpr PageSpec PieceSpec{"dl", false, Caller::Anyone, &PieceFilePage};

const PageSpec* FindPage(std::span<const PageSpec> pages, const QString& name)
{
    // A linear, case-sensitive scan; a name not in the table yields nullptr and so a 404.
    for (const PageSpec& spec : pages) {
        if (name == QLatin1StringView(spec.name))
            return &spec;
    }
    return nullptr;
}

}  // namespace

// settings_ is declared before guesses_, so it is already filled when guesses_ reads trustedProxy
// from it.
Site::Site(SiteSettings settings, Now now)
    : settings_(std::move(settings)), now_(std::move(now)), guesses_({}, settings_.trustedProxy)
{
}

std::variant<HttpReply, Site::PageCall> Site::open(QByteArrayView method, QByteArrayView path, Db& db) const
{
    PageCall call;
    call.route = ResolveRoute(path);
    switch (call.route.kind) {
    case Route::Kind::NotFound:
        break;
    case Route::Kind::ProviderLookup:
        call.spec = &LookupSpec;
        break;
    case Route::Kind::UpdatePage:
        call.spec = &UpdateSpec;
        break;
    case Route::Kind::ProviderTest:
        call.spec = &ProviderTestSpec;
        break;
    case Route::Kind::SupportPage:
        call.spec = &SupportSpec;
        break;
    case Route::Kind::ProviderPage:
        call.spec = FindPage(ProviderPages, call.route.page);
        break;
    case Route::Kind::PieceFile:
        call.spec = &PieceSpec;
        break;
    case Route::Kind::CompanyPage:
        // logo.jpg is not in CompanyPages, so it is checked first.
        call.spec = call.route.page == QLatin1StringView(LogoSpec.name) ? &LogoSpec
                                                                         : FindPage(CompanyPages, call.route.page);
        break;
    }
    if (!call.spec)
        return HttpReply::NotFound();
    // Only company pages and piece files carry a company number; for a missing company the static
    // files get a plain 404 and every other page the protocol's own error.
    if ((call.route.kind == Route::Kind::CompanyPage || call.route.kind == Route::Kind::PieceFile)
        && !FindCompany(db, call.route.companyId))
        return call.spec == &LogoSpec || call.spec == &PieceSpec ? HttpReply::NotFound()
                                                                  : HttpReply::Error(Message::NoSuchCompany);
    // POST pages take only POST, all others only GET or HEAD, so a form posted to a GET page is
    // refused.
    const bool allowed = call.spec->post ? method == "POST" : (method == "GET" || method == "HEAD");
    if (!allowed)
        return HttpReply::Error(Message::WrongMethod);
    return call;
}

qsizetype Site::QueryLimit()
{
    return MaxQueryBytes;
}

qsizetype Site::bodyLimit(QByteArrayView path) const
{
    // A chunk of 102,400 bytes grows by a third in Base64.
    const Route route = ResolveRoute(path);
    // Only the two XML upload pages in a company folder get the larger limit; the same names under
    // any other route kind keep 1 MiB.
    const bool xmlUpload = route.kind == Route::Kind::CompanyPage
                           && (route.page == u"xmlcommdocupload.php" || route.page == u"xmlupload.php");
    return xmlUpload ? MaxXmlBodyBytes : MaxFormBodyBytes;
}

HttpReply Site::call(const PageCall& call, const Input& input, Db& db)
{
    // Uploader pages get no decoded fields; their body goes to the context undecoded.
    const bool xmlBody = call.spec->caller == Caller::Uploader;
    // POST pages read their fields from the form body, and the others from the query string.
    WireFields fields = xmlBody ? WireFields() : call.spec->post ? DecodeForm(input.body) : DecodeQuery(input.query);
    // now_ is called once, so every time the page reads is the same instant.
    PageContext ctx(db, *this, call.route, std::move(fields), input.remoteAddress, input.host, now_());
    if (xmlBody)
        ctx.setBody(input.body);
    // Anyone and Uploader pages skip the token check, so their handlers must refuse for
    // themselves.
    if (call.spec->caller != Caller::Anyone && !xmlBody && !ctx.tokenValid())
        return ctx.refusal(Message::TokenRefused);
    // Token pages stop after the token; Staff and Admin pages also need a successful sign-in,
    // which must come before ctx.staff() is read for the admin flag.
    if ((call.spec->caller == Caller::Staff || call.spec->caller == Caller::Admin) && !ctx.signIn())
        return ctx.refusal(Message::CredentialsRefused);
    if (call.spec->caller == Caller::Admin && !ctx.staff().isAdmin)
        return HttpReply::Error(Message::NotAdmin);
    // Reached only after every check the spec names has passed.
    return call.spec->handler(ctx);
}
