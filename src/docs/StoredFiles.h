#pragma once

#include <QString>

#include <optional>

class Session;
class TaskEditor;

// The kind a stored-file request names ("&Flag="); the server decides by the ID.
enum class StoredFileKind { LibraryDocument = 1, Attachment = 2 };

inline constexpr qint64 PieceBytes = 1024000;

// What DocDown.php says of a stored file: the text between "<./" and ">", the number after
// "filesize:", the text between "{加密方法:" and "}".
struct StoredFileDescription {
    QString path;
    qint64 size = 0;
    QString method;
    // Stored in fragment form, fetched by FragmentDownload.php; else in pieces.
    bool fragmentForm() const { return path.contains(QStringLiteral("KVXHEX001")); }
};
StoredFileDescription ParseStoredFileDescription(const QString& payload);

qint64 PieceCount(qint64 size);

// The title as a file name: without "?" and "*", and without anything that would lead out
// of the folder it is written to.
QString StoredFileName(const QString& title);
// The save dialog's filter: "*." + the extension, "*.*" when it is longer than four.
QString StoredFileFilter(const QString& title);

// Fetches a stored file: viewOnly into the "Tmp" folder of the data folder and opens it with
// the desktop, else to a place the user chooses. The target is written beside its place and
// moved there only when complete. Tells the server it may drop its temporary copy afterwards.
bool FetchStoredFile(Session& session, StoredFileKind kind, const QString& fileId, const QString& title,
                     bool viewOnly);

// The new attachment of an xmlupload.php reply: its ID after "添加文件成功(" and its name between
// "【【" and "】】". Nothing when the reply is no success or lacks either.
struct UploadedAttachment {
    QString id;
    QString name;
};
std::optional<UploadedAttachment> ParseAttachmentReply(const QString& reply);

// Uploads a chosen file as an attachment and adds it to the editor's document table.
void AddTaskAttachment(Session& session, TaskEditor& editor);
