#pragma once

#include <QList>
#include <QString>

// The document list sR5 of a task: document IDs joined by "|", "|||", the publishers' staff
// IDs joined by "|", "|||", the file names joined by CR LF, all in the same order.
struct TaskDocument {
    QString id;
    QString publisher;
    QString name;
    friend bool operator==(const TaskDocument&, const TaskDocument&) = default;
};

inline const QString EmptyDocumentList = QStringLiteral("||||||");

QString ComposeDocumentList(const QList<TaskDocument>& documents);
// The documents of a list with its three sections, in order; positions without an ID are
// passed over (the others keep their publisher and name). Nothing for any other text.
QList<TaskDocument> ParseDocumentList(const QString& documentList);
// What lists show of a document list: the part after its last "|||".
QString DocumentNames(const QString& documentList);
// The distinct document numbers of a list (IDs that are whole numbers above 0).
QList<qint64> DocumentIds(const QString& documentList);
