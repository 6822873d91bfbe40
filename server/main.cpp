/*
 * Hands the arguments, without the program name, to RunServer and returns its exit code.
 */
#include "server/ServerApp.h"

#include <QString>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return RunServer(arguments);
}
