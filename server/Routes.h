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
        PieceFile,        // /task/eNNNNNN/dl/<ticket>/<file id>_<k>.rar
        SupportPage,      // /support.htm
    };
    Kind kind = Kind::NotFound;
    int companyId = 0;
    QString page;
    // A piece file: the ticket (32 lower-case hex digits), the file and the piece, from 0.
    QString ticket;
    qint64 fileId = 0;
    qint64 piece = 0;
};

// The path part of a request target (before "?"), still percent-encoded. A path holding
// "..", a backslash, NUL, an encoded "/" or a "." segment leads nowhere.
Route ResolveRoute(QByteArrayView path);

// "e" + the company ID zero-filled to six digits.
QString CompanyFolderName(int companyId);
