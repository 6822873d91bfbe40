#pragma once

#include "base/Organisation.h"

#include <QList>
#include <QObject>
#include <QString>

class Session;

// Who may see a folder of the library: the organisation tree with a check box per node. A
// checked department stands for everyone below it; the checked company means everyone.
class FolderRights : public QObject {
    Q_OBJECT
public:
    struct Node {
        QString key;
        QString text;
        QString parentKey;
        OrgImage image = OrgImage::Staff;
        // The signed entry: minus a department's ID, a staff member's ID; 0 for the company.
        int entry = 0;
        bool checked = false;
    };

    FolderRights(Session& session, int folderId, const QString& folderName, QObject* parent = nullptr);

    int folderId() const { return folderId_; }
    // "目录：" + the folder's name.
    QString label() const { return label_; }
    const QList<Node>& nodes() const { return nodes_; }
    bool isChecked(const QString& key) const;

    // The entries of CommDocFolderRightDown.php: the second field of each record of two.
    static QList<int> ParseFolderRights(const QString& payload);

    // Clears every check, then checks what the server lists: everyone when it lists nothing.
    // False when the rights could not be read (everything stays cleared).
    bool load();
    // The check rule: a department's state goes to everything below it; then each ancestor is
    // checked exactly when all its children are.
    void setChecked(const QString& key, bool checked);
    // The entries a save sends: nothing when the company is checked, else level by level the
    // checked nodes whose parent is not checked.
    QList<int> entriesToSave() const;
    bool SaveFolderRight();

Q_SIGNALS:
    void changed();

private:
    qsizetype indexOf(const QString& key) const;
    void applyCheck(qsizetype index, bool checked);

    Session& session_;
    int folderId_;
    QString label_;
    QList<Node> nodes_;
};
