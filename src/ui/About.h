#pragma once

#include <QString>
#include <QStringList>

// What the about box Rightform says: the program, its version and licence, and the notices of
// the libraries it runs on, with the versions loaded at run time.
struct AboutText {
    QString program;
    QString version;
    QString licence;
    QStringList notices;
};

AboutText About();
