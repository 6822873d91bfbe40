/*
 * Paints itself as a horizontal splitter handle through the current style. While the left button
 * is held it reports the cursor's x in parent coordinates, so the owner can place it directly.
 * Releasing that button emits released.
 */
#include "ui/forms/SplitStrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

SplitStrip::SplitStrip(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
}

void SplitStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        Q_EMIT dragged(mapToParent(event->position().toPoint()).x());
}

void SplitStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT released();
}

void SplitStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}
