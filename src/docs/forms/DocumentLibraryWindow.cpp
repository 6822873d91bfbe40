/*
 * Builds the library window: the drag tree on the left, and the search box above the grid on the
 * right, in a splitter. Every command goes to DocumentLibrary, whose changed signal rebuilds the
 * tree in refreshTree. The two popup menus are created once. Before each showing, folderMenu or
 * documentMenu stores the node's key in menuKey_ and enables the actions from the library's menu
 * state. The window size and the splitter position are kept as params and restored at
 * construction.
 */
#include "docs/forms/DocumentLibraryWindow.h"

#include "base/Session.h"
#include "docs/forms/FolderRightsDialog.h"
#include "store/Database.h"
#include "store/Params.h"
#include "store/forms/ColumnChooser.h"
#include "store/forms/DragTree.h"
#include "store/forms/GridView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DocumentLibraryWindow::DocumentLibraryWindow(Session& session, QWidget* parent)
    : QWidget(parent), session_(session), library_(session)
{
    setObjectName(u"CommDoc"_s);
    setWindowTitle(u"企业文档"_s);

    tree_ = new DragTree(this);
    tree_->setObjectName(u"TV"_s);
    tree_->setHeaderHidden(true);
    tree_->setContainerType(u'C');
    // Permission to drag is asked of the library at each drag, not fixed here.
    tree_->setMayDrag([this] { return library_.mayDrag(); });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);

    searchBox_ = new QLineEdit(this);
    searchBox_->setObjectName(u"Search"_s);
    searchBox_->setPlaceholderText(u"输入关键词"_s);
    searchButton_ = new QPushButton(u"查找"_s, this);
    searchButton_->setObjectName(u"SearchButton"_s);
    grid_ = new GridView(library_.grid(), this);
    grid_->setObjectName(u"MSF"_s);
    // Column widths are kept under the same key the column chooser uses.
    grid_->rememberColumnWidths(session_.db, LibraryGridKey);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->horizontalHeader()->setToolTip(u"单击鼠标右键设置显示的列"_s);

    auto* right = new QWidget(this);
    auto* search = new QHBoxLayout;
    search->addWidget(searchBox_, 1);
    search->addWidget(searchButton_);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(search);
    rightLayout->addWidget(grid_, 1);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(u"SplitBar"_s);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(tree_);
    splitter_->addWidget(right);
    splitter_->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter_);

    createMenus();

    connect(&library_, &DocumentLibrary::changed, this, &DocumentLibraryWindow::refreshTree);
    connect(tree_, &QWidget::customContextMenuRequested, this, &DocumentLibraryWindow::treeMenuAt);
    connect(grid_, &QWidget::customContextMenuRequested, this, &DocumentLibraryWindow::gridMenuAt);
    connect(grid_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &DocumentLibraryWindow::chooseColumns);
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // filling_ keeps item changes made while refreshTree rebuilds the tree from reaching the
        // library. Only the user's clicks set the checked state.
        if (!filling_)
            library_.setChecked(DragTree::keyOf(item), item->checkState(0) == Qt::Checked);
    });
    connect(tree_, &DragTree::nodeDropped, this,
            [this](const QString& dragged, const QString& target) { library_.moveNode(dragged, target); });
    connect(searchButton_, &QPushButton::clicked, this, [this] { library_.search(searchBox_->text()); });
    connect(searchBox_, &QLineEdit::returnPressed, searchButton_, &QPushButton::click);
    connect(splitter_, &QSplitter::splitterMoved, this,
            [this](int left) { SetParam(session_.db, LibrarySplitterParam, QString::number(left)); });

    // As stored where the screen allows, never beyond it.
    QSize size(860, 560);
    // With nothing stored (0), the size stays 860×560. Either way it is bounded by the available
    // screen area less 16×48.
    const int width = GetParam(session_.db, LibraryWidthParam).toInt();
    const int height = GetParam(session_.db, LibraryHeightParam).toInt();
    if (width > 0 && height > 0)
        size = QSize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    const int left = GetParam(session_.db, LibrarySplitterParam).toInt();
    // The left pane defaults to 240. The right pane keeps at least 200, so a width of 860 gives
    // {240, 620}.
    splitter_->setSizes({left > 0 ? left : 240, std::max(200, size.width() - (left > 0 ? left : 240))});

    // Called last, after the connections, so the changed signal it causes reaches refreshTree.
    library_.downloadLibrary();
}

void DocumentLibraryWindow::createMenus()
{
    // Each action passes menuKey_, the key stored just before the menu opened, so one menu serves
    // every node.
    const auto item = [this](QMenu* menu, const QString& name, const QString& text, auto command) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, command] { command(menuKey_); });
        return action;
    };
    folderMenu_ = new QMenu(u"文档_文件夹"_s, this);
    folderMenu_->setObjectName(u"mFolder"_s);
    item(folderMenu_, u"mUpDoc"_s, u"上传文档"_s, [this](const QString& key) { library_.uploadDocument(key); });
    folderMenu_->addSeparator();
    item(folderMenu_, u"mSetFolderRight"_s, u"设置访问权限"_s, [this](const QString& key) { openRights(key); });
    folderMenu_->addSeparator();
    item(folderMenu_, u"mAddFolder"_s, u"添加文件夹"_s, [this](const QString& key) { library_.addFolder(key); });
    item(folderMenu_, u"mModiFolder"_s, u"修改文件夹"_s, [this](const QString& key) { library_.modifyFolder(key); });
    item(folderMenu_, u"mDelFolder"_s, u"删除文件夹"_s, [this](const QString& key) { library_.deleteFolder(key); });

    documentMenu_ = new QMenu(u"文档_文件"_s, this);
    documentMenu_->setObjectName(u"mDocFile"_s);
    item(documentMenu_, u"mViewFile"_s, u"查看文件"_s, [this](const QString& key) { library_.viewDocument(key); });
    item(documentMenu_, u"mDownFile"_s, u"下载文件"_s, [this](const QString& key) { library_.downloadDocument(key); });
    documentMenu_->addSeparator();
    item(documentMenu_, u"mReplaceFile"_s, u"替换文件"_s,
         [this](const QString& key) { library_.replaceDocument(key); });
    item(documentMenu_, u"mDelFile"_s, u"删除文件"_s, [this](const QString& key) { library_.deleteDocument(key); });
    item(documentMenu_, u"mFileRename"_s, u"文件更名"_s, [this](const QString& key) { library_.renameDocument(key); });
}

QMenu* DocumentLibraryWindow::folderMenu(const QString& key)
{
    menuKey_ = key;
    const FolderMenuState state = library_.folderMenu(key);
    const auto enable = [this](const QString& name, bool enabled) {
        // The action is found by the object name createMenus gave it; the two sets of names must
        // match.
        folderMenu_->findChild<QAction*>(name)->setEnabled(enabled);
    };
    enable(u"mUpDoc"_s, state.upload);
    enable(u"mSetFolderRight"_s, state.rights);
    enable(u"mAddFolder"_s, state.add);
    enable(u"mModiFolder"_s, state.modify);
    enable(u"mDelFolder"_s, state.remove);
    return folderMenu_;
}

QMenu* DocumentLibraryWindow::documentMenu(const QString& key)
{
    menuKey_ = key;
    // The document menu's state does not depend on which document was clicked.
    const DocumentMenuState state = library_.documentMenu();
    const auto enable = [this](const QString& name, bool enabled) {
        documentMenu_->findChild<QAction*>(name)->setEnabled(enabled);
    };
    enable(u"mViewFile"_s, state.view);
    enable(u"mDownFile"_s, state.download);
    enable(u"mReplaceFile"_s, state.replace);
    enable(u"mDelFile"_s, state.remove);
    enable(u"mFileRename"_s, state.rename);
    return documentMenu_;
}

void DocumentLibraryWindow::treeMenuAt(const QPoint& pos)
{
    QTreeWidgetItem* item = tree_->itemAt(pos);
    if (!item)
        return;
    // Makes the clicked node current, so it is also the one refreshTree restores.
    tree_->setCurrentItem(item);
    const QString key = DragTree::keyOf(item);
    // Any key that is not a folder key is treated as a document.
    QMenu* menu = IsFolderKey(key) ? folderMenu(key) : documentMenu(key);
    menu->exec(tree_->viewport()->mapToGlobal(pos));
}

void DocumentLibraryWindow::gridMenuAt(const QPoint& pos)
{
    const QModelIndex index = grid_->indexAt(pos);
    // A click outside the rows gives row -1, for which the library returns an empty key, so no
    // menu opens.
    const QString key = library_.documentKeyOfRow(index.row());
    if (key.isEmpty())
        return;
    // Selects the clicked row so it stands out while its menu is open.
    library_.grid().setSelection(index.row(), index.row());
    documentMenu(key)->exec(grid_->viewport()->mapToGlobal(pos));
}

void DocumentLibraryWindow::openRights(const QString& key)
{
    FolderRightsDialog dialog(session_, NodeId(key), library_.folderName(key), this);
    dialog.exec();
}

void DocumentLibraryWindow::chooseColumns()
{
    ColumnChooser chooser(session_.db, LibraryGridKey, LibraryColumns, this);
    chooser.exec();
    // Rebuilds even when the chooser is cancelled, so the grid shows whatever columns are now
    // stored.
    library_.rebuild();
}

void DocumentLibraryWindow::refreshTree()
{
    // The tree is built anew from the library; what was open stays open.
    QHash<QString, bool> expanded;
    // Expansion is recorded by node key, because the items themselves are deleted by clear().
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        expanded.insert(DragTree::keyOf(*it), (*it)->isExpanded());
    const QString current = DragTree::keyOf(tree_->currentItem());

    filling_ = true;
    // The blocker silences itemChanged while the tree is cleared and rebuilt; filling_ covers the
    // same span.
    const QSignalBlocker blocker(tree_);
    tree_->clear();
    // Built apart from the tree and handed over whole: one insertion instead of one per node.
    QHash<QString, QTreeWidgetItem*> items;
    QList<QTreeWidgetItem*> roots;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const LibraryNode& node : library_.tree()) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, node.key);
        item->setIcon(0, IsFolderKey(node.key) ? folderIcon : fileIcon);
        item->setCheckState(0, node.checked ? Qt::Checked : Qt::Unchecked);
        // Parents come before children in tree(). The root's empty parent key finds no item, so
        // the root becomes a top-level item.
        if (QTreeWidgetItem* parent = items.value(node.parentKey))
            parent->addChild(item);
        else
            roots << item;
        items.insert(node.key, item);
    }
    tree_->addTopLevelItems(roots);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.value()->childCount() > 0)
            it.value()->setExpanded(expanded.value(it.key(), true));
    }
    // The current node is restored only if its key still exists.
    if (QTreeWidgetItem* item = items.value(current))
        tree_->setCurrentItem(item);
    filling_ = false;
}

void DocumentLibraryWindow::closeEvent(QCloseEvent* event)
{
    // Read back by the constructor when the window is next opened.
    SetParam(session_.db, LibraryWidthParam, QString::number(width()));
    SetParam(session_.db, LibraryHeightParam, QString::number(height()));
    event->accept();
}
