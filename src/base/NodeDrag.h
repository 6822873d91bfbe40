#pragma once

#include <QString>

#include <functional>

// Moving a node of a tree onto another: departments and staff in the organisation tree,
// folders and documents in the document library.

// How long the left button must rest on a node before it can be dragged, so that a plain
// click never moves anything.
inline constexpr int DragHoldMs = 1000;

// A press that may become a drag.
class HoldToDrag {
public:
    // A press on a node; true when the hold should be timed (the left button, pressed by
    // someone who may move nodes).
    bool press(Qt::MouseButton button, bool mayDrag);
    // The button came up: a drag not begun yet is abandoned.
    void release();
    // The hold has lasted DragHoldMs; true when the drag begins now, which needs the left
    // button still down.
    bool holdElapsed(Qt::MouseButtons held);
    bool dragging() const { return dragging_; }
    // Dropped or abandoned.
    void finish();

private:
    bool armed_ = false;
    bool dragging_ = false;
};

// The number of a node's key after its type letter ("E12" and "E12_2" give 12); 0 when none.
int NodeId(const QString& key);

// Whether the dragged node may land on target: only on a container node (containerType
// followed by its number: "E12", not the staff node "E12_2") and never on itself or one of
// its own descendants. parentOf gives a key's parent key, empty for a root.
bool AcceptsDrop(const QString& targetKey, const QString& draggedKey, QChar containerType,
                 const std::function<QString(const QString&)>& parentOf);
