/*
 * Lists the user's routine schedule entries in one grid whose model belongs to RoutineTaskList.
 * The tab bar selects the list's tab. Each command is reached by index from a button, a popup item
 * or the search box's Enter, and goes through list_.execute; a double-click goes through
 * list_.activate. Either result can ask for the template editor. Only one editor is open at a
 * time, it is window-modal, and its saved signal refills the list. Closing first closes an open
 * editor, which can refuse; only then does the window emit closed.
 */
#include "tasks/forms/RoutineTasksWindow.h"

#include "store/forms/ControlName.h"
#include "store/forms/GridView.h"
#include "tasks/forms/TemplateEditorWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RoutineTasksWindow::RoutineTasksWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), list_(session)
{
    setObjectName(u"AutoTask"_s);
    setWindowTitle(u"例行工作"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(u"TabStrip"_s);
    for (const QString& title : RoutineTaskList::tabTitles())
        tabs_->addTab(title);

    grid_ = new GridView(list_.grid(), this);
    grid_->setObjectName(u"MSF_0"_s);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Columns re-fit after every model reset, so each refill sizes them anew.
    connect(&list_.grid(), &QAbstractItemModel::modelReset, grid_, &QTableView::resizeColumnsToContents);
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const RoutineTaskList::CommandResult result = list_.activate(index.row());
        if (result.openEditor)
            openEditor(result.entryId);
    });

    searchBox_ = new QLineEdit(this);
    searchBox_->setObjectName(u"SearchText"_s);
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { run(RoutineTaskList::SearchCommand); });

    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(u"PopMenu"_s);
    auto* buttons = new QHBoxLayout;
    const QStringList& texts = RoutineTaskList::commandTexts();
    // Command n gets button "EB_n" and popup item "mPop_n", and both call run(n). The search box,
    // with stretch 1, is placed just before the search command's button.
    for (int command = 0; command < texts.size(); ++command) {
        auto* button = new QPushButton(texts.at(command), this);
        button->setObjectName(ControlName(u"EB"_s, command));
        connect(button, &QPushButton::clicked, this, [this, command] { run(command); });
        QAction* item = popupMenu_->addAction(texts.at(command));
        item->setObjectName(ControlName(u"mPop"_s, command));
        connect(item, &QAction::triggered, this, [this, command] { run(command); });
        if (command == RoutineTaskList::SearchCommand)
            buttons->addWidget(searchBox_, 1);
        buttons->addWidget(button);
    }
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popupMenu_->popup(grid_->viewport()->mapToGlobal(at)); });
    auto* closeButton = new QPushButton(u"关闭"_s, this);
    closeButton->setObjectName(u"CloseButton"_s);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    buttons->addSpacing(12);
    buttons->addWidget(closeButton);
    // The Cancel key sequence (Escape) closes the window, just as the close button does.
    new QShortcut(QKeySequence::Cancel, this, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(720, 440);

    // currentChanged is connected only after the tabs were added and the first fill ran, so
    // building the tab bar never triggers setTab.
    list_.refill();
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) { list_.setTab(tab); });
}

TemplateEditorWindow* RoutineTasksWindow::editor() const
{
    return editor_;
}

void RoutineTasksWindow::run(int command)
{
    // The search box's text goes with every command; the list decides whether to use it.
    const RoutineTaskList::CommandResult result = list_.execute(command, searchBox_->text());
    if (result.openEditor)
        openEditor(result.entryId);
}

void RoutineTasksWindow::openEditor(int entryId)
{
    // One editor at a time: a second one over the same entry would overwrite the first's save.
    if (editor_) {
        editor_->activateWindow();
        return;
    }
    auto* editor = new TemplateEditorWindow(session_, this);
    // An entryId of 0 or less opens a blank editor. A positive id that fails to open discards the
    // editor and refills the list instead of showing the editor.
    if (entryId > 0 && !editor->openEntry(entryId)) {
        delete editor;
        list_.refill();
        return;
    }
    editor->setWindowModality(Qt::WindowModal);
    connect(editor, &TemplateEditorWindow::saved, this, [this] { list_.refill(); });
    // editor_ is a QPointer, so it becomes null once the editor object is destroyed; that is what
    // editor() and the check above rely on.
    editor_ = editor;
    editor->show();
}

void RoutineTasksWindow::closeEvent(QCloseEvent* event)
{
    // An editor saving after the schedule was re-read would take effect only at the next
    // reschedule, so it closes first, and may keep this window open.
    if (editor_ && !editor_->close()) {
        event->ignore();
        return;
    }
    Q_EMIT closed();
    event->accept();
}
