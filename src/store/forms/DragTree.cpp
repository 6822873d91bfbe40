/*
 * A tree widget that runs its own drag when the left button is held on a node; Qt's built-in drag
 * is switched off. A press starts a single-shot timer when hold_ agrees. If the timer runs out
 * while the hold still counts, the node's key is dragged under a private MIME type, and the parent
 * key of every node is recorded first. The drag events take only this tree's own drag and
 * highlight the node that AcceptsDrop allows. The drop is reported through nodeDropped from the
 * event loop, after the drag has returned.
 */
#include "store/forms/DragTree.h"

#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {

// Marks a drag as one of ours; other applications' drops are not taken.
const QString NodeMimeType = u"application/x-zentrel-node"_s;

}  // namespace

DragTree::DragTree(QWidget* parent) : QTreeWidget(parent), dragTimer_(new QTimer(this))
{
    dragTimer_->setObjectName(u"DragTimer"_s);
    dragTimer_->setSingleShot(true);
    dragTimer_->setInterval(DragHoldMs);
    connect(dragTimer_, &QTimer::timeout, this, &DragTree::holdElapsed);
    // Qt's own drag is off; holdElapsed starts the only drag this tree makes.
    setDragEnabled(false);
    setAcceptDrops(true);
    // The highlighted target node shows where a drop would land.
    setDropIndicatorShown(false);
}

QString DragTree::keyOf(const QTreeWidgetItem* item)
{
    // The key is column 0's UserRole. A null item, such as a top-level node's parent, gives an
    // empty key.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void DragTree::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    pressPos_ = event->position().toPoint();
    const bool onNode = itemAt(pressPos_) != nullptr;
    // hold_ decides from the button and from whether this press may drag. mayDrag_ is asked only
    // on a node, and an unset mayDrag_ means no drag.
    if (hold_.press(event->button(), onNode && mayDrag_ && mayDrag_()))
        dragTimer_->start();
    else
        dragTimer_->stop();
}

void DragTree::mouseReleaseEvent(QMouseEvent* event)
{
    // The timer stops on release, so a short click never drags.
    dragTimer_->stop();
    hold_.release();
    QTreeWidget::mouseReleaseEvent(event);
}

void DragTree::holdElapsed()
{
    QTreeWidgetItem* item = itemAt(pressPos_);
    // No node under the press point, or a hold that hold_ rejects given the buttons down now, ends
    // the hold with no drag.
    if (!item || !hold_.holdElapsed(QGuiApplication::mouseButtons())) {
        hold_.finish();
        return;
    }
    setCurrentItem(item);
    draggedKey_ = keyOf(item);
    parentKeys_.clear();
    // Each node's parent key, for AcceptsDrop to consult through parentOf while the drag runs.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        parentKeys_.insert(keyOf(*it), keyOf((*it)->parent()));

    auto* mime = new QMimeData;
    mime->setData(NodeMimeType, draggedKey_.toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(item->icon(0).pixmap(iconSize().isValid() ? iconSize() : QSize(16, 16)));
    // exec blocks until the drag is dropped or cancelled, so the cleanup below runs after it.
    drag->exec(Qt::MoveAction);

    setHighlight(nullptr);
    draggedKey_.clear();
    hold_.finish();
}

bool DragTree::isOwnDrag(const QDropEvent* event) const
{
    // The drag must come from this tree, during a hold drag, and carry the node type.
    return event->source() == this && hold_.dragging() && event->mimeData()->hasFormat(NodeMimeType);
}

QTreeWidgetItem* DragTree::targetAt(const QPoint& pos) const
{
    QTreeWidgetItem* item = itemAt(pos);
    const auto parentOf = [this](const QString& key) { return parentKeys_.value(key); };
    return item && AcceptsDrop(keyOf(item), draggedKey_, containerType_, parentOf) ? item : nullptr;
}

void DragTree::setHighlight(QTreeWidgetItem* item)
{
    // highlight_ is a persistent index, so a node removed meanwhile gives null and nothing is
    // restored.
    if (QTreeWidgetItem* old = itemFromIndex(highlight_)) {
        // Staying on the same node changes nothing.
        if (old == item)
            return;
        old->setBackground(0, highlightWas_);
    }
    highlight_ = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
    if (item) {
        highlightWas_ = item->background(0);
        item->setBackground(0, palette().highlight());
    }
}

void DragTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (isOwnDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DragTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (!isOwnDrag(event)) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* target = targetAt(event->position().toPoint());
    setHighlight(target);
    // An ignored move tells the drag that no drop is taken here.
    if (target)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DragTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHighlight(nullptr);
    event->accept();
}

void DragTree::dropEvent(QDropEvent* event)
{
    // The target is checked again at the drop point instead of being taken from the highlight.
    QTreeWidgetItem* target = isOwnDrag(event) ? targetAt(event->position().toPoint()) : nullptr;
    setHighlight(nullptr);
    if (!target) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The owner's move may wait on the server and rebuild this tree: not inside the drag.
    QMetaObject::invokeMethod(this, [this, dragged = draggedKey_, targetKey = keyOf(target)] {
        Q_EMIT nodeDropped(dragged, targetKey);
    }, Qt::QueuedConnection);
}
