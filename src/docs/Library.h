#pragma once

#include "store/GridModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class Session;

// The public document library: folders and documents as the server lists them for the
// signed-in user, the tree and grid the library window shows, and every command of its
// popup menus and drag.

inline const QString LibraryParam = QStringLiteral("公共文档信息");
inline const QString LibraryWidthParam = QStringLiteral("公共文档_Width");
inline const QString LibraryHeightParam = QStringLiteral("公共文档_Height");
inline const QString LibrarySplitterParam = QStringLiteral("公共文档_分隔线位置");
// The column settings of the library's grid.
inline const QString LibraryGridKey = QStringLiteral("公共文档");
// The columns the grid may show, "field:title;" each.
inline const QString LibraryColumns =
    QStringLiteral("DName:文件名;ExName:文件类型;Size:文件大小;CName:所属目录;SName:所属员工;Dat:上传/更新日期;");

struct LibraryFolder {
    int id = 0;
    int parentId = 0;
    QString name;
    friend bool operator==(const LibraryFolder&, const LibraryFolder&) = default;
};

struct LibraryDocument {
    int id = 0;
    int uploaderId = 0;
    QString uploaderName;
    int folderId = 0;
    QString name;
    QDateTime time;
    qint64 size = 0;
    friend bool operator==(const LibraryDocument&, const LibraryDocument&) = default;
};

struct LibraryContents {
    QList<LibraryFolder> folders;
    QList<LibraryDocument> documents;
};
// The "[=DOCCLASS=]<BR>" and "[=DOC=]<BR>" sections of CommDocClsAllDown.php; records with
// another number of fields, and repeats of an ID, are passed over. Uploader names are left
// empty.
LibraryContents ParseLibrary(const QString& body);

// "C" + folder ID ("C0" the root), "D" + document ID.
QString FolderKey(int folderId);
QString DocumentKey(int documentId);
inline bool IsFolderKey(const QString& key) { return key.startsWith(u'C'); }
inline bool IsDocumentKey(const QString& key) { return key.startsWith(u'D'); }

// A document name split at its last "." when what follows has fewer than five characters.
struct DocumentNameParts {
    QString base;
    QString extension;  // without the dot; empty when there is none
};
DocumentNameParts SplitDocumentName(const QString& name);

// The document of an upload or replacement reply: "【【" id|folder|size|time|name "】】".
std::optional<LibraryDocument> ParseUploadReply(const QString& reply);

// One node of the library tree, parents before children.
struct LibraryNode {
    QString key;
    QString text;
    QString parentKey;  // empty for the root
    bool checked = false;
};

// The library tree: the root "C0", each folder under its parent wherever the parent stands in
// the list (under the root when it is missing or would come to lie under itself), each
// document under its folder. Parents come before children; every key once.
QList<LibraryNode> LibraryTree(const QList<LibraryFolder>& folders, const QList<LibraryDocument>& documents,
                               const QSet<QString>& checked = {});

struct FolderMenuState {
    bool upload = true;
    bool rights = false;
    bool add = false;
    bool modify = false;
    bool remove = false;
};
struct DocumentMenuState {
    bool view = true;
    bool download = true;
    bool replace = true;
    bool remove = false;
    bool rename = false;
};

class DocumentLibrary : public QObject {
    Q_OBJECT
public:
    enum Column { IdColumn, RowNumberColumn, NameColumn, TypeColumn, SizeColumn, FolderColumn, UploaderColumn,
                  DateColumn };

    explicit DocumentLibrary(Session& session, QObject* parent = nullptr);

    // Downloads the library and stores it; then, reached or not, rebuilds from what is
    // stored, so the last library shows while the server cannot be reached.
    bool downloadLibrary();
    // The tree and grid from the stored library.
    void rebuild();

    const QList<LibraryFolder>& folders() const { return folders_; }
    const QList<LibraryDocument>& documents() const { return documents_; }
    QList<LibraryNode> tree() const;
    GridModel& grid() { return grid_; }
    // The key of the document a grid row shows; empty outside the grid.
    QString documentKeyOfRow(int row) const;
    QString folderName(const QString& key) const;
    // The parent of a node's key; empty for the root and unknown keys.
    QString parentKey(const QString& key) const;

    FolderMenuState folderMenu(const QString& key) const;
    DocumentMenuState documentMenu() const;
    // Only administrators move nodes.
    bool mayDrag() const;

    bool addFolder(const QString& key);
    bool modifyFolder(const QString& key);
    bool deleteFolder(const QString& key);
    // Uploads a file into the folder; an empty path asks for one.
    bool uploadDocument(const QString& folderKey, const QString& path = {});
    bool viewDocument(const QString& key);
    bool downloadDocument(const QString& key);
    bool replaceDocument(const QString& key, const QString& path = {});
    bool deleteDocument(const QString& key);
    bool renameDocument(const QString& key);
    // A document onto a folder moves the document; a folder onto a folder moves the folder.
    // False, nothing changed, for a drop the tree may not take or the server refused.
    bool moveNode(const QString& draggedKey, const QString& targetKey);

    bool isChecked(const QString& key) const { return checked_.contains(key); }
    // A folder's state goes to everything below it.
    void setChecked(const QString& key, bool checked);

    bool search(const QString& keyword);

Q_SIGNALS:
    // The tree or the grid changed.
    void changed();

private:
    const LibraryDocument* document(const QString& key) const;
    LibraryDocument* document(const QString& key);
    const LibraryFolder* folder(int id) const;
    // A GET of a folder command with the progress window; the failure is shown.
    bool folderRequest(const QString& caption, const QString& pageAndFields, QString& reply);
    void adoptUploaded(const LibraryDocument& uploaded);
    void fillGrid();

    Session& session_;
    QList<LibraryFolder> folders_;
    QList<LibraryDocument> documents_;
    QSet<QString> checked_;
    GridModel grid_;
};
