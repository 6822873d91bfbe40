#pragma once

#include <QByteArray>
#include <QString>

// Where a request path leads. Paths are matched without regard to ASCII case; page names
// come out lower-cased.
struct Route {
    enum class Kind {
        NotFound,
        ProviderLookup,   // /taskurl.asp
        UpdatePage,       // /osmerinsoft/downpage/pro_<n>.htm
        ProviderPage,     // /task/TaskServer/<page>
        ProviderTest,     // /task/Test.php
        CompanyPage,      // /task/eNNNNNN/<page>
        SupportPage,      // /support.htm
    };
    Kind kind = Kind::NotFound;
    int companyId = 0;
    QString page;
};

// The path part of a request target (before "?"), still percent-encoded. A path holding
// "..", a backslash, NUL, an encoded "/" or a "." segment leads nowhere.
Route ResolveRoute(QByteArrayView path);

// "e" + the company ID zero-filled to six digits.
QString CompanyFolderName(int companyId);
