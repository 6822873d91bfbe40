/*
 * Tracks a press that may become a drag, and parses tree keys for drop checks. A press arms the
 * hold; release or finish disarms it. holdElapsed turns an armed hold into a drag only while the
 * left button is still down, and it always disarms.
 */
#include "base/NodeDrag.h"

bool HoldToDrag::press(Qt::MouseButton button, bool mayDrag)
{
    dragging_ = false;
    armed_ = button == Qt::LeftButton && mayDrag;
    return armed_;
}

void HoldToDrag::release()
{
    armed_ = false;
}

bool HoldToDrag::holdElapsed(Qt::MouseButtons held)
{
    // A hold timer reported after a release finds armed_ false, so it never starts a drag.
    dragging_ = armed_ && held.testFlag(Qt::LeftButton);
    armed_ = false;
    return dragging_;
}

void HoldToDrag::finish()
{
    armed_ = false;
    dragging_ = false;
}

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

int NodeId(const QString& key)
{
    qsizetype end = 1;
    while (end < key.size() && IsAsciiDigit(key[end]))
        ++end;
    bool fits = false;
    // No digits, as in "E" or "S_2", or a number too big for an int, make toInt fail, giving 0.
    const int id = key.mid(1, end - 1).toInt(&fits);
    return fits ? id : 0;
}

bool AcceptsDrop(const QString& targetKey, const QString& draggedKey, QChar containerType,
                 const std::function<QString(const QString&)>& parentOf)
{
    if (targetKey.size() < 2 || targetKey[0] != containerType || draggedKey.isEmpty())
        return false;
    for (qsizetype i = 1; i < targetKey.size(); ++i) {
        if (!IsAsciiDigit(targetKey[i]))
            return false;
    }
    // A guard against a parent map with a cycle: no real tree is this deep.
    int steps = 0;
    // Walks up from the target through its ancestors; meeting the dragged key means the target is
    // the dragged node or lies below it.
    for (QString key = targetKey; !key.isEmpty() && steps < 10000; key = parentOf(key), ++steps) {
        if (key == draggedKey)
            return false;
    }
    return true;
}
