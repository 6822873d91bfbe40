/*
 * Logging off and exiting share one closing step: the open forms are closed while a
 * ClosingRequests built from the session and ClosingGraceMs stays alive. Logging off then shows
 * the login window if a callback is given. Exiting first removes the tray icon, then closes, stops
 * requests and quits.
 */
#include "ui/forms/ProgramEnd.h"

#include "net/Requests.h"
#include "store/forms/CloseOtherForms.h"
#include "ui/forms/MainWindow.h"

#include <QCoreApplication>

namespace {

void CloseEveryWindow(Session& session)
{
    const ClosingRequests closing(session, ClosingGraceMs);
    CloseOtherForms(QString());
}

}  // namespace

void LogOff(Session& session, const std::function<void()>& showLoginWindow)
{
    CloseEveryWindow(session);
    if (showLoginWindow)
        showLoginWindow();
}

void ExitProgram(Session& session, MainWindow& mainWindow)
{
    mainWindow.removeTrayIcon();
    CloseEveryWindow(session);
    StopRequests(session, true);
    QCoreApplication::quit();
}
