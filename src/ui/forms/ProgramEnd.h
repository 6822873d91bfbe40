#pragma once

#include <functional>

class MainWindow;
class Session;

// How long the closing of every window may take for the requests it sends itself (an
// editor handing its lock back); whatever was in flight before ends at once.
inline constexpr int ClosingGraceMs = 1000;

// "注销": what is in flight ends, every window closes for good, then the login window.
void LogOff(Session& session, const std::function<void()>& showLoginWindow);

// "退出": the tray icon goes, what is in flight ends, every window closes for good, no
// request starts any more, and the program ends.
void ExitProgram(Session& session, MainWindow& mainWindow);
