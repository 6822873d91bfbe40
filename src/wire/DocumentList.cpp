/*
 * Converts a task's documents to and from the three-section list text, and pulls out the displayed
 * names and the distinct numeric IDs.
 */
#include "wire/DocumentList.h"

#include "wire/WireNumber.h"

#include <QStringList>

namespace {

const QString Section = QStringLiteral("|||");
const QString CrLf = QStringLiteral("\r\n");

}  // namespace

QString ComposeDocumentList(const QList<TaskDocument>& documents)
{
    QStringList ids;
    QStringList publishers;
    QStringList names;
    for (const TaskDocument& document : documents) {
        ids << document.id;
        publishers << document.publisher;
        names << document.name;
    }
    // IDs and publishers are joined by "|" and names by CR LF. An empty list gives "||||||", the
    // same as EmptyDocumentList.
    return ids.join(u'|') + Section + publishers.join(u'|') + Section + names.join(CrLf);
}

QList<TaskDocument> ParseDocumentList(const QString& documentList)
{
    const QStringList sections = documentList.split(Section);
    // There must be exactly three sections; text with no "|||" or with a third one gives nothing.
    if (sections.size() != 3)
        return {};
    const QStringList ids = sections.at(0).split(u'|');
    const QStringList publishers = sections.at(1).split(u'|');
    const QStringList names = sections.at(2).split(CrLf);
    QList<TaskDocument> documents;
    // The IDs set the count: missing publishers or names become empty through value(i), and blank
    // IDs are dropped. For example, IDs "1||2" with names "a", "b" and "c" give (1, a) and (2, c).
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString id = ids.at(i).trimmed();
        if (!id.isEmpty())
            documents.append({id, publishers.value(i).trimmed(), names.value(i)});
    }
    return documents;
}

QString DocumentNames(const QString& documentList)
{
    // Takes everything after the last "|||", or the whole text when there is none.
    const qsizetype last = documentList.lastIndexOf(Section);
    return last < 0 ? documentList : documentList.mid(last + Section.size());
}

QList<qint64> DocumentIds(const QString& documentList)
{
    QList<qint64> ids;
    for (const TaskDocument& document : ParseDocumentList(documentList)) {
        // An ID is kept only when ParseWireNumber accepts it, it is above 0, and it has not
        // appeared before, so first-seen order is kept.
        const std::optional<qint32> id = ParseWireNumber(document.id);
        if (id && *id > 0 && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}
