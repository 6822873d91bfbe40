#pragma once

#include "base/Organisation.h"
#include "base/Settings.h"
#include "base/SignInState.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>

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

    // Kept by the request layer (StopRequests, CloseRequests): a request started before the
    // generation last changed ends at once; while the program closes, requests end by the
    // closing deadline without a second attempt; once stopped, none starts.
    int requestGeneration = 0;
    QDeadlineTimer closingDeadline{QDeadlineTimer::Forever};
    bool requestsStopped = false;

    // While signed in, the server's refusal of the company token or of the staff credentials
    // ("企业验证失败", "用户验证失败": the password changed elsewhere) means every further request
    // is refused as well. Armed by the main window's logic; the request layer notes the first
    // refusal (refusal), from then on ends and refuses every request, and calls refused once.
    struct SignInWatch {
        const void* owner = nullptr;  // who armed it; nullptr: not armed
        QString refusal;              // the server's message; empty while none came
        std::function<void(const QString& message)> refused;
    };
    SignInWatch signInWatch;

    LocalDatabase& db;
    Prompter& prompter;
    Progress& progress;
    const Clock& clock;
    QNetworkAccessManager& network;
};
