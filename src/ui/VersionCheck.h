#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Session;

// Starts a program detached from this one; false when it could not be started.
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;

struct VersionCheckResult {
    QString versionText;         // the version the update page names; empty when none
    bool updateStarted = false;  // the updater runs and this program must end
};

// How long the start waits for the update page, in one attempt.
inline constexpr int VersionCheckTimeoutSecs = 3;

// The version an update page's title names: the text after "<title>" up to "(".
QString PageVersionText(const QString& page);

// Asks the provider's update page for the current version of the product. When it is
// higher than the running version, tells the user, starts the updater from programDir and
// reports that the program must end.
VersionCheckResult CheckNewVersion(Session& session, double runningVersion, int productNumber,
                                   const QString& programDir, const ProgramLauncher& launch);
