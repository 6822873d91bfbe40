#pragma once

// A scripted client for the documents: its company pages, files in its temporary folder,
// and readers for what the client sent.

#include "SignedInClient.h"

#include "wire/Encoding.h"
#include "wire/FileTransfer.h"

#include <QDir>
#include <QFile>
#include <QHash>

// Bytes that differ at every position of a fragment and between fragments.
inline QByteArray PatternBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The decoded fields of a form body; the first of a repeated key.
inline QHash<QString, QString> FormFields(const QByteArray& body)
{
    QHash<QString, QString> fields;
    const WireFields decoded = DecodeForm(body);
    for (const auto& [key, value] : decoded.pairs())
        if (!fields.contains(key))
            fields.insert(key, value);
    return fields;
}

struct DocsClient : SignedInClient {
    QByteArray page(const QByteArray& name) const { return ScriptedFolder + name; }
    QString dir(const QString& name) const { return QDir(t.dir.path()).filePath(name); }
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return file.fileName();
    }

    // FragmentDownload.php answering the fragments of bytes in turn. From brokenIndex on the
    // page answers fragment text instead, or is cut off mid-reply when closeEarly.
    void scriptFragments(const QByteArray& name, const QByteArray& bytes, int brokenIndex = 0,
                         const QString& fragment = {}, bool closeEarly = false)
    {
        const qint64 total = FragmentCount(bytes.size());
        QList<HttpFixture::Reply> replies;
        for (qint64 index = 1; index <= total; ++index) {
            const QByteArray slice = bytes.mid((index - 1) * FragmentBytes, FragmentBytes);
            QString text = EncodeFragment(slice, index == 1);
            if (index == brokenIndex)
                text = fragment;
            HttpFixture::Reply reply = Framed(QStringLiteral("SUCCESS:(+)%1(+)%2[+]%3[+]<BR>").arg(total).arg(index).arg(text));
            if (index == brokenIndex && closeEarly)
                reply.closeAfter = 20;
            replies << reply;
            if (index == brokenIndex)
                break;
        }
        server.on(page(name), replies);
    }
};
