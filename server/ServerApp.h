#pragma once

#include <QStringList>

// zentrel-server as a whole: the arguments after the program name in, the exit code out
// (0 normal, 1 bad arguments, 2 cannot listen or open the data directory).
int RunServer(const QStringList& arguments);
