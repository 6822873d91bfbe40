/*
 * Asks the provider's update page for the product's published version and starts the updater when
 * that version is newer. The page address carries the product number and the current time. The
 * page is fetched in one attempt with a short timeout, and the version is read from its title. A
 * failed fetch returns an empty result, so the start goes on as usual.
 */
#include "ui/VersionCheck.h"

#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "wire/WireDate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

#ifdef Q_OS_WIN
// On other platforms the suffix is empty, so the updater and the program file go by their bare
// names.
const QString ExecutableSuffix = QStringLiteral(".exe");
#else
const QString ExecutableSuffix;
#endif

std::optional<double> leadingNumber(const QString& text)
{
    // Optional spaces, digits and an optional fraction at the start. "3.25 beta" gives 3.25, while
    // "v3" or an empty text gives no number.
    static const QRegularExpression number(QStringLiteral("^\\s*\\d+(\\.\\d*)?"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0).trimmed().toDouble();
}

}  // namespace

QString PageVersionText(const QString& page)
{
    static const QString titleTag = QStringLiteral("<title>");
    const qsizetype title = page.indexOf(titleTag, 0, Qt::CaseInsensitive);
    if (title < 0)
        return {};
    const QString afterTitle = page.mid(title + titleTag.size());
    // With no "(" indexOf gives -1 and left() keeps the whole rest. "<title>2.5(build)" gives
    // "2.5", and "<title>2.5" gives "2.5" plus whatever follows it.
    return afterTitle.left(afterTitle.indexOf(u'('));
}

VersionCheckResult CheckNewVersion(Session& session, double runningVersion, int productNumber,
                                   const QString& programDir, const ProgramLauncher& launch)
{
    const QString address = session.providerSite
                            + QStringLiteral("osmerinsoft/downpage/pro_%1.htm?Time=%2")
                                  .arg(productNumber)
                                  .arg(FormatWireDateTime(session.clock.now()));
    QString page;
    // Asked before anything else at start: a site that does not answer must not hold the
    // start up by more than a moment.
    int timeout = VersionCheckTimeoutSecs;
    // A non-empty return from WebGetText is a failure; the empty result carries neither a version
    // nor a started update.
    if (!WebGetText(session, address, page, QStringLiteral("</title>"), timeout, nullptr, 1).isEmpty())
        return {};

    VersionCheckResult result;
    result.versionText = PageVersionText(page);
    const std::optional<double> published = leadingNumber(result.versionText);
    // A title without a leading number, or a version not above the running one, ends here with the
    // text kept and no update.
    if (!published || *published <= runningVersion)
        return result;

    session.prompter.message(QStringLiteral("本软件已升级，启动自动升级..."));
    const QString updater = QDir(programDir).filePath(QStringLiteral("update") + ExecutableSuffix);
    const QString programFile =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ExecutableSuffix;
    // The updater's only argument is the package name and this program's file name joined by "|".
    const QString package = QStringLiteral("VRTA_cv.rar|") + programFile;
    // Ending without a running updater would leave the user with no program at all.
    result.updateStarted = launch(updater, {package});
    return result;
}
