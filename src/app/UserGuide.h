#pragma once

#include <QString>

class Session;

// The user guide shipped with the program, guide.html in share/zentrel beside the folder of
// the executable: where the build puts it (build/bin, build/share) and where an installation
// does (bin, share).
QString UserGuidePath(const QString& programFolder);

// Opens the guide with the desktop's default application; a guide that is missing is
// reported. False when it was not opened.
bool OpenUserGuide(Session& session, const QString& programFolder);
