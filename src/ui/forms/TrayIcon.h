#pragma once

#include <QIcon>
#include <QObject>

class QSystemTrayIcon;
class TrayNotices;

// Shows TrayNotices in the notification area: the icon while it is added, its tool tip,
// the flashing icon; a click asks for the window.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(TrayNotices& notices, QIcon ownIcon, QIcon alternateIcon, QObject* parent = nullptr);

    // Null while no icon is shown.
    QSystemTrayIcon* icon() const { return icon_; }

Q_SIGNALS:
    void restoreRequested();

private:
    void refresh();

    TrayNotices& notices_;
    QIcon ownIcon_;
    QIcon alternateIcon_;
    QSystemTrayIcon* icon_ = nullptr;
};
