#pragma once

#include "base/NodeDrag.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <functional>

class QTimer;

// A tree whose nodes (keys in Qt::UserRole) are moved by holding the left button on one
// for DragHoldMs and dropping it on a container node. The tree only says what was dropped
// where; the owner runs the move and rebuilds.
class DragTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit DragTree(QWidget* parent = nullptr);

    // Asked at every press; nothing is dragged while it says no.
    void setMayDrag(std::function<bool()> mayDrag) { mayDrag_ = std::move(mayDrag); }
    // The type letter of the nodes that take drops ('E' departments, 'C' folders).
    void setContainerType(QChar type) { containerType_ = type; }

    static QString keyOf(const QTreeWidgetItem* item);

Q_SIGNALS:
    // Delivered after the drag has ended, so the owner may rebuild the tree.
    void nodeDropped(const QString& draggedKey, const QString& targetKey);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void holdElapsed();
    // The acceptable target under pos, or none.
    QTreeWidgetItem* targetAt(const QPoint& pos) const;
    void setHighlight(QTreeWidgetItem* item);
    bool isOwnDrag(const QDropEvent* event) const;

    QTimer* dragTimer_;
    HoldToDrag hold_;
    std::function<bool()> mayDrag_;
    QChar containerType_ = u'E';
    QPoint pressPos_;
    QString draggedKey_;
    // Parent keys as they were when the drag began.
    QHash<QString, QString> parentKeys_;
    QPersistentModelIndex highlight_;
    QBrush highlightWas_;
};
