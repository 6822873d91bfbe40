#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class Db;
struct StaffRow;

struct FolderRow {
    qint64 id = 0;
    qint64 parentId = 0;
    QString name;
};

// A stored file: a library document or a task attachment. Its bytes lie in FileStore's
// files/<id>.
struct StoredFile {
    enum class Kind { Library, Attachment };
    enum class Form { Piece, Fragment };
    qint64 id = 0;
    Kind kind = Kind::Library;
    qint64 folderId = 0;
    QString name;
    qint64 size = 0;
    qint64 uploaderId = 0;
    QString uploadedAt;
    Form form = Form::Piece;
    QString sha256;
};

// One company's library folders, their rights, and its stored files. Writes run in the
// caller's transaction.
class DocumentStore {
public:
    DocumentStore(Db& db, int companyId);

    QList<FolderRow> folders();
    std::optional<FolderRow> folder(qint64 folderId);
    // folderId is ancestorId or lies somewhere below it.
    bool isWithin(qint64 folderId, qint64 ancestorId);
    bool holdsAnything(qint64 folderId);
    qint64 addFolder(qint64 parentId, const QString& name);
    void changeFolder(qint64 folderId, qint64 parentId, const QString& name);
    void removeFolder(qint64 folderId);
    // Signed entries: a staff ID, or minus a department ID.
    QList<qint64> rights(qint64 folderId);
    void replaceRights(qint64 folderId, const QList<qint64>& entries);

    std::optional<StoredFile> file(qint64 fileId);
    QList<StoredFile> libraryFiles();
    // A new file's row; returns its ID.
    qint64 insertFile(const StoredFile& file);
    // New content of a document: size, date, uploader, name, form and digest.
    void replaceContent(const StoredFile& file);
    void moveFile(qint64 fileId, qint64 folderId);
    void renameFile(qint64 fileId, const QString& name);
    void removeFile(qint64 fileId);

    // Bytes of the committed files: the used space the client shows.
    qint64 usedBytes();
    qint64 capacityBytes();
    void setCapacityMb(int megabytes);
    int capacityMb();

private:
    Db& db_;
    const int companyId_;
};

// What a staff member may see of the library and read of the stored files. Computed from
// the account itself, never from what a request claims about it.
class DocumentAccess {
public:
    DocumentAccess(Db& db, int companyId, const StaffRow& caller);

    // An administrator sees every folder; others a folder whose rights are empty or name
    // them or a department they belong to (directly or through one below it), and whose
    // parent they see. The root (0) is always visible.
    bool folderVisible(qint64 folderId);
    // A library document in a visible folder; an attachment its uploader or an
    // administrator uploaded, or one listed by a task of someone whose tasks the caller
    // may view.
    bool mayRead(const StoredFile& file);

private:
    Db& db_;
    const int companyId_;
    const qint64 callerId_;
    const bool admin_;
    bool loaded_ = false;
    QHash<qint64, FolderRow> folders_;
    QHash<qint64, QList<qint64>> rights_;
    QSet<qint64> departments_;
    QHash<qint64, bool> visible_;
};
