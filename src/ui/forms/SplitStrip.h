#pragma once

#include <QWidget>

// The strip between the tree and the task pages. While the left button is held it follows
// the cursor (the owner places it); releasing it lets the owner lay the window out again.
class SplitStrip : public QWidget {
    Q_OBJECT
public:
    explicit SplitStrip(QWidget* parent = nullptr);

Q_SIGNALS:
    // x is the cursor's position in the parent widget.
    void dragged(int x);
    void released();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
