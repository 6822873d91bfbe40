/*
 * Shows the due tasks of one reminder tag in two grids. The tag is split at its first '|': the
 * part before it fills the executor grid and the part after it fills the confirmer grid. The
 * constructor builds the heading, both captioned grids and a close button, then loads the lists,
 * records the reminders as given and applies the font setting. Double-clicking a row emits
 * taskChosen with that row's id. Closing emits closed, and the window deletes itself.
 */
#include "tasks/forms/ReminderWindow.h"

#include "base/Session.h"
#include "store/forms/ControlName.h"
#include "store/forms/FontSetting.h"
#include "store/forms/GridMenu.h"
#include "store/forms/GridView.h"
#include "tasks/Reminders.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReminderWindow::ReminderWindow(Session& session, const QString& tag, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName(u"TKRemind"_s);
    setWindowTitle(u"任务提醒"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    heading_ = new QLabel(u"以下任务的计划完成时间临近："_s, this);
    heading_->setObjectName(u"LBL"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    const QStringList captions = {u"执行提醒"_s, u"确认提醒"_s};
    for (int i = 0; i < 2; ++i) {
        // Each view sits over a model kept in grids_, so LoadTaskList can refill the models in
        // place without touching the views.
        lists_[i] = new GridView(grids_[i], this);
        lists_[i]->setObjectName(ControlName(u"MSF"_s, i));
        lists_[i]->setSelectionMode(QAbstractItemView::SingleSelection);
        lists_[i]->horizontalHeader()->setStretchLastSection(true);
        new GridMenu(*lists_[i], captions.at(i), session_.prompter, session_.progress);
        connect(lists_[i], &QAbstractItemView::doubleClicked, this, [this, i](const QModelIndex& index) {
            // toInt gives 0 for an empty or non-numeric first cell, so rows without a numeric id
            // emit nothing.
            const int id = grids_[i].text(index.row(), 0).toInt();
            if (id > 0)
                Q_EMIT taskChosen(id);
        });
        layout->addWidget(new QLabel(captions.at(i), this));
        layout->addWidget(lists_[i]);
    }
    auto* closeButton = new QPushButton(u"关闭"_s, this);
    closeButton->setObjectName(u"EB"_s);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    resize(560, 420);
    // No parent to centre on: the reminder comes up in the middle of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Font setting comes last, after every child widget exists.
    LoadTaskList(tag);
    RecordRemindersGiven(session_, tag);
    ApplyFontSetting(*this, session_.settings);
}

void ReminderWindow::LoadTaskList(const QString& tag)
{
    // Example: "a|b" gives the executor list "a" and the confirmer list "b". A tag with no bar
    // goes whole to the executor list, and the confirmer list gets an empty string.
    const qsizetype bar = tag.indexOf(u'|');
    const int overdue = FillReminderList(session_, grids_[0], bar < 0 ? tag : tag.left(bar))
                        + FillReminderList(session_, grids_[1], bar < 0 ? QString() : tag.mid(bar + 1));
    // Any positive sum from the two fills switches the heading to the overdue wording.
    heading_->setText(overdue > 0 ? u"以下任务已逾期或计划完成时间临近："_s : u"以下任务的计划完成时间临近："_s);
    for (GridView* view : lists_)
        view->resizeColumnsToContents();
}

void ReminderWindow::closeEvent(QCloseEvent* event)
{
    Q_EMIT closed();
    event->accept();
}
