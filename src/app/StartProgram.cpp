/*
 * Runs the start in a fixed order: stop if another copy runs, stop if an update was started, load
 * settings, look up the provider, read the login parameters, then either sign in automatically and
 * show the main window or fall back to the login window.
 */
#include "app/StartProgram.h"

#include "app/LoginParameters.h"
#include "base/Session.h"
#include "store/Params.h"

bool CommandLineSaysNo(const QString& commandLine)
{
    // Only text after the first "=" counts: "/MIN=NO" says no, while "NO" alone, with no "=", or
    // "/MIN=NO=1" does not.
    const qsizetype equals = commandLine.indexOf(u'=');
    return equals >= 0 && commandLine.mid(equals + 1) == u"NO";
}

StartOutcome StartProgram(Session& session, const StartSteps& steps, const QString& commandLine)
{
    if (steps.anotherCopyRunning && steps.anotherCopyRunning())
        return StartOutcome::AnotherCopyRunning;
    if (steps.checkNewVersion && steps.checkNewVersion(ProgramVersion, ProductNumber))
        return StartOutcome::UpdateStarted;
    session.settings = LoadSettings(session.db);
    if (steps.lookupProvider)
        steps.lookupProvider();
    ReadLoginParameters(session);

    // A failed automatic sign-in falls through to the login window.
    if (session.staff.AutoLogin && steps.signIn && steps.signIn()) {
        if (steps.showMainWindow)
            steps.showMainWindow(!CommandLineSaysNo(commandLine));
        return StartOutcome::MainWindowShown;
    }
    if (steps.showLoginWindow)
        steps.showLoginWindow();
    return StartOutcome::LoginWindowShown;
}
