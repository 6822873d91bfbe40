#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The notification-area side of the client: the notices waiting for the user, the icon's
// tool tip that counts them, and the flashing of the icon. The tray form shows this state.
class TrayNotices : public QObject {
    Q_OBJECT
public:
    struct Notice {
        QString title;
        QString text;
    };

    static QString programToolTip();  // "Zentrel工作项目管理软件"
    // The IconFlash timer's Tag before its first tick; it reads as flash state 0.
    static QString flashDesignTag();  // "托盘图标闪动"
    // The flash state after a tick, from the Tag before it: 1 when the Tag reads as 0.
    static int nextFlashState(const QString& tag);

    using QObject::QObject;

    // The icon appears with one empty notice entry "新任务通知" and the program's tool tip.
    void addTrayIcon();
    void removeTrayIcon();
    bool iconAdded() const { return added_; }

    // replace: the text goes into the first entry; otherwise a new entry is appended. The
    // icon then flashes.
    void PostNotice(const QString& title, const QString& text, bool replace);
    const QList<Notice>& notices() const { return notices_; }
    // The entries after the first, and the first when it carries a text.
    int noticeCount() const;
    QString toolTip() const { return toolTip_; }

    bool flashing() const { return flashing_; }
    QString flashTag() const { return flashTag_; }
    bool alternateIconShown() const { return alternateShown_; }
    // One IconFlash tick: the icon swaps between the alternate and the program's own.
    void flashTick();
    // The user opened the window from the icon: the flashing stops, the own icon returns.
    void restored();

Q_SIGNALS:
    void changed();

private:
    QList<Notice> notices_;
    QString toolTip_;
    QString flashTag_ = flashDesignTag();
    bool added_ = false;
    bool flashing_ = false;
    bool alternateShown_ = false;
};
