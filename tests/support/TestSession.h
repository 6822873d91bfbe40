#pragma once

#include "FakeProgress.h"
#include "FixedClock.h"
#include "ScriptedPrompter.h"

#include "base/Session.h"
#include "store/Database.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

// A complete client state over a fresh DATA.MDB in a temporary folder.
struct TestSession {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    FakeProgress progress;
    FixedClock clock;
    QNetworkAccessManager network;
    LocalDatabase db{prompter, progress};
    Session session{db, prompter, progress, clock, network};

    TestSession() { connected = db.ConnectDatabase(dir.path()); }
    bool connected = false;
};
