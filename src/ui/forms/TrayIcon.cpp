/*
 * Keeps a system tray icon in step with TrayNotices. The constructor, and every changed signal
 * after it, runs refresh. refresh deletes the icon when none should be shown. Otherwise it creates
 * the icon on first need, then sets its image, tool tip and visibility.
 */
#include "ui/forms/TrayIcon.h"

#include "ui/TrayNotices.h"

#include <QSystemTrayIcon>

TrayIcon::TrayIcon(TrayNotices& notices, QIcon ownIcon, QIcon alternateIcon, QObject* parent)
    : QObject(parent), notices_(notices), ownIcon_(std::move(ownIcon)), alternateIcon_(std::move(alternateIcon))
{
    connect(&notices_, &TrayNotices::changed, this, &TrayIcon::refresh);
    refresh();
}

void TrayIcon::refresh()
{
    if (!notices_.iconAdded()) {
        if (icon_)
            icon_->hide();
        delete icon_;
        icon_ = nullptr;
        return;
    }
    if (!icon_) {
        icon_ = new QSystemTrayIcon(this);
        icon_->setObjectName(QStringLiteral("TrayIcon"));
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A single click or a double click asks for the window; any other activation is
            // ignored.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                Q_EMIT restoreRequested();
        });
    }
    icon_->setIcon(notices_.alternateIconShown() ? alternateIcon_ : ownIcon_);
    icon_->setToolTip(notices_.toolTip());
    icon_->show();
}
