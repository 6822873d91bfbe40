#pragma once

#include "app/SignInState.h"
#include "org/Organisation.h"
#include "store/Settings.h"

#include <QString>

class Clock;
class LocalDatabase;
class Progress;
class Prompter;
class QNetworkAccessManager;

// Everything a running client knows: who is signed in, the settings, and the services
// every operation reaches through. Created once by main(); tests create their own.
class Session {
public:
    Session(LocalDatabase& db, Prompter& prompter, Progress& progress, const Clock& clock,
            QNetworkAccessManager& network)
        : db(db), prompter(prompter), progress(progress), clock(clock), network(network) {}

    CompanyInfo company;
    StaffInfo staff;
    QString providerAddress;  // base address of the provider's server, lower case
    QString providerSite;     // the provider's public web site (lookup, update page)
    Settings settings;
    Organisation organisation;

    LocalDatabase& db;
    Prompter& prompter;
    Progress& progress;
    const Clock& clock;
    QNetworkAccessManager& network;
};
