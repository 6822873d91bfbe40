/*
 * Keeps the tray state the form draws. addTrayIcon seeds one entry with a title and no text, plus
 * the plain tool tip. PostNotice fills that entry or appends one, puts the new count into the tool
 * tip and starts flashing only while the icon exists. flashTick swaps the flash Tag between "0"
 * and "1", and restored stops the flashing. Every change emits changed().
 */
#include "ui/TrayNotices.h"

#include "base/Settings.h"

using namespace Qt::StringLiterals;

QString TrayNotices::programToolTip()
{
    return u"Zentrel工作项目管理软件"_s;
}

QString TrayNotices::flashDesignTag()
{
    return u"托盘图标闪动"_s;
}

int TrayNotices::nextFlashState(const QString& tag)
{
    // Any Tag not read as 0 gives 0, so the Tag alternates: "0" gives 1 and "1" gives 0.
    return LeadingNumber(tag) == 0 ? 1 : 0;
}

void TrayNotices::addTrayIcon()
{
    notices_ = {{u"新任务通知"_s, QString()}};
    toolTip_ = programToolTip();
    added_ = true;
    Q_EMIT changed();
}

void TrayNotices::removeTrayIcon()
{
    added_ = false;
    flashing_ = false;
    Q_EMIT changed();
}

void TrayNotices::PostNotice(const QString& title, const QString& text, bool replace)
{
    if (replace && !notices_.isEmpty())
        notices_.first().text = text;
    else
        notices_.append({title, text});
    toolTip_ = u"您共有"_s + QString::number(noticeCount()) + u"条消息！"_s;
    // Without an icon there is nothing to flash.
    flashing_ = added_;
    Q_EMIT changed();
}

int TrayNotices::noticeCount() const
{
    if (notices_.isEmpty())
        return 0;
    // The first entry counts only once it has a text. After addTrayIcon the count is 0; a
    // replacing post makes it 1; two appended posts after that make it 3.
    return int(notices_.size()) - 1 + (notices_.first().text.isEmpty() ? 0 : 1);
}

void TrayNotices::flashTick()
{
    const int state = nextFlashState(flashTag_);
    flashTag_ = QString::number(state);
    alternateShown_ = state == 1;
    Q_EMIT changed();
}

void TrayNotices::restored()
{
    flashing_ = false;
    alternateShown_ = false;
    // The own icon shows state 0, so the next flashing starts with the alternate icon.
    flashTag_ = u"0"_s;
    Q_EMIT changed();
}
