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

    TabStrip = new QTabBar(this);
    TabStrip->setObjectName(u"TabStrip"_s);
    for (const QString& title : RoutineTaskList::tabTitles())
        TabStrip->addTab(title);

    MSF = new GridView(list_.grid(), this);
    MSF->setObjectName(u"MSF_0"_s);
    MSF->horizontalHeader()->setStretchLastSection(true);
    MSF->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_.grid(), &QAbstractItemModel::modelReset, MSF, &QTableView::resizeColumnsToContents);
    connect(MSF, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const RoutineTaskList::CommandResult result = list_.activate(index.row());
        if (result.openEditor)
            openEditor(result.entryId);
    });

    SearchText = new QLineEdit(this);
    SearchText->setObjectName(u"SearchText"_s);
    connect(SearchText, &QLineEdit::returnPressed, this, [this] { run(RoutineTaskList::SearchCommand); });

    PopMenu = new QMenu(this);
    PopMenu->setObjectName(u"PopMenu"_s);
    auto* buttons = new QHBoxLayout;
    const QStringList& texts = RoutineTaskList::commandTexts();
    for (int command = 0; command < texts.size(); ++command) {
        auto* button = new QPushButton(texts.at(command), this);
        button->setObjectName(ControlName(u"EB"_s, command));
        connect(button, &QPushButton::clicked, this, [this, command] { run(command); });
        EB << button;
        QAction* item = PopMenu->addAction(texts.at(command));
        item->setObjectName(ControlName(u"mPop"_s, command));
        connect(item, &QAction::triggered, this, [this, command] { run(command); });
        mPop << item;
        if (command == RoutineTaskList::SearchCommand)
            buttons->addWidget(SearchText, 1);
        buttons->addWidget(button);
    }
    connect(MSF, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopMenu->popup(MSF->viewport()->mapToGlobal(at)); });
    auto* closeButton = new QPushButton(u"关闭"_s, this);
    closeButton->setObjectName(u"CloseButton"_s);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    buttons->addSpacing(12);
    buttons->addWidget(closeButton);
    new QShortcut(QKeySequence::Cancel, this, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabStrip);
    layout->addWidget(MSF, 1);
    layout->addLayout(buttons);
    resize(720, 440);

    list_.refill();
    connect(TabStrip, &QTabBar::currentChanged, this, [this](int tab) { list_.setTab(tab); });
}

TemplateEditorWindow* RoutineTasksWindow::editor() const
{
    return editor_;
}

void RoutineTasksWindow::run(int command)
{
    const RoutineTaskList::CommandResult result = list_.execute(command, SearchText->text());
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
    if (entryId > 0 && !editor->openEntry(entryId)) {
        delete editor;
        list_.refill();
        return;
    }
    editor->setWindowModality(Qt::WindowModal);
    connect(editor, &TemplateEditorWindow::saved, this, [this] { list_.refill(); });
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
