#pragma once

#include <QString>

// Where DATA.MDB lives: the folder given on the command line; else the program's folder when
// it holds a DATA.MDB already (a copy run from its own folder); else the user's own data
// folder, since after a system-wide install nobody may write beside the program.
QString ChooseDataFolder(const QString& given, const QString& programFolder, const QString& userDataFolder);

// Creates the folder when missing and proves it can be written. Empty on success, else the
// message the user is shown before the program ends.
QString PrepareDataFolder(const QString& folder);
