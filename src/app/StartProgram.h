#pragma once

#include <QString>

#include <functional>

class Session;

// This program's version and its product number on the update site.
inline constexpr double ProgramVersion = 3.03;
inline constexpr int ProductNumber = 57;

// The steps of the start procedure that live in other subsystems. A step left empty is
// skipped, so tests replace any of them with fakes.
struct StartSteps {
    std::function<bool()> anotherCopyRunning;
    // True when an update was started and this program must end.
    std::function<bool(double version, int product)> checkNewVersion;
    std::function<void()> lookupProvider;
    std::function<bool()> signIn;
    std::function<void(bool minimised)> showMainWindow;
    std::function<void()> showLoginWindow;
};

enum class StartOutcome { AnotherCopyRunning, UpdateStarted, MainWindowShown, LoginWindowShown };

// True when the text after the command line's first "=" is exactly "NO": the main window
// then stays normal and no tray icon is created.
bool CommandLineSaysNo(const QString& commandLine);

StartOutcome StartProgram(Session& session, const StartSteps& steps, const QString& commandLine);
