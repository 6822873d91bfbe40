/*
 * Draws the main window's pictures in code with QPainter instead of loading files: a gradient
 * title banner, badge icons in two colours, small icons for the organisation tree, and a
 * note-shaped tips picture. OpaqueRegion turns a picture into a window mask by collecting, row by
 * row, the runs of pixels that differ from a key colour. TipsPicture and OpaqueRegion are meant to
 * be used together. The note is drawn on a white ground, and white is OpaqueRegion's default key,
 * so the mask cuts the surround away.
 */
#include "ui/forms/MainPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

const QColor Blue(0x1f, 0x5f, 0xbf);
const QColor Orange(0xe8, 0x7a, 0x1e);

// Draws a rounded square inset by one pixel so the antialiased edge is not clipped, then a white
// zigzag stroke. Radius, pen and stroke scale with size: at 32 the radius is 6.4, the pen about
// 3.6 wide, and the stroke runs through (9.6,9.6), (22.4,9.6), (9.6,22.4), (22.4,22.4).
QPixmap Badge(const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent for the rounded
    // corners to show through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
    painter.setPen(QPen(Qt::white, size / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal a = size * 0.3;
    const qreal b = size * 0.7;
    painter.drawPolyline(QPolygonF{{a, a}, {b, a}, {a, b}, {b, b}});
    return pixmap;
}

QIcon BadgeIcon(const QColor& colour)
{
    QIcon icon;
    // One pixmap per common icon size, so QIcon can pick the nearest size for menus, title bars
    // and the tray instead of scaling one image.
    for (int size : {16, 22, 32, 48})
        icon.addPixmap(Badge(colour, size));
    return icon;
}

}  // namespace

QPixmap TitlePicture()
{
    QPixmap pixmap(160, 48);
    QPainter painter(&pixmap);
    // Vertical gradient over the full 48-pixel height, from a lighter blue at the top to the base
    // blue at the bottom; it covers every pixel, so the pixmap needs no clearing first.
    QLinearGradient gradient(0, 0, 0, 48);
    gradient.setColorAt(0, Blue.lighter(130));
    gradient.setColorAt(1, Blue);
    painter.fillRect(pixmap.rect(), gradient);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, u"工作项目管理"_s);
    return pixmap;
}

QIcon ProgramIcon()
{
    return BadgeIcon(Blue);
}

QIcon AlternateTrayIcon()
{
    return BadgeIcon(Orange);
}

QIcon TreeIcon(OrgImage image)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case OrgImage::Company:
        // Half-pixel coordinates put the one-pixel outlines on pixel centres, so they stay sharp
        // under antialiasing.
        painter.setPen(QPen(Blue.darker(130), 1));
        painter.setBrush(Blue);
        painter.drawRect(QRectF(3.5, 1.5, 9, 13));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Three rows of two windows at column offsets 0 and 4 and row offsets 0, 3.5 and 7. The
        // last row starts at y 10, inside the building's bottom edge at 14.5.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                painter.drawRect(QRectF(5 + column * 4, 3 + row * 3.5, 2, 2));
        break;
    case OrgImage::Department:
        painter.setPen(QPen(QColor(0xb0, 0x80, 0x10), 1));
        painter.setBrush(QColor(0xf5, 0xc2, 0x42));
        painter.drawPolygon(QPolygonF{{1.5, 3.5}, {6.5, 3.5}, {8, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}});
        break;
    case OrgImage::Staff:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3a, 0x8f, 0x4a));
        painter.drawEllipse(QRectF(5, 1.5, 6, 6));
        painter.drawRoundedRect(QRectF(2.5, 8.5, 11, 7), 3, 3);
        break;
    }
    return QIcon(pixmap);
}

QImage TipsPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // pointer is the strip kept free on the left for the arrow. The note starts there and leaves a
    // one-pixel margin on the other sides, so the 1.5-wide pen is not clipped.
    const qreal pointer = 14;
    const QRectF note(pointer, 1, size.width() - pointer - 2, size.height() - 2);
    QPainterPath path;
    path.addRoundedRect(note, 10, 10);
    QPainterPath arrow;
    // The arrow's base lies one pixel inside the note's left edge and its tip is at (1, 34). It
    // spans fixed heights 26 to 42 whatever the picture size. Uniting it with the note draws one
    // outline with no line across the base.
    arrow.moveTo(note.left() + 1, 26);
    arrow.lineTo(1, 34);
    arrow.lineTo(note.left() + 1, 42);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(0xc8, 0xa0, 0x30), 1.5));
    painter.setBrush(QColor(0xff, 0xf6, 0xc8));
    painter.drawPath(path.united(arrow));
    return image;
}

QRegion OpaqueRegion(const QImage& picture, QRgb transparent)
{
    // RGB32 makes every pixel a 32-bit QRgb with alpha 0xff. The key gets the same alpha forced
    // on, so a colour passed without alpha still matches.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb key = transparent | 0xff000000u;
    QList<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        // Each row alternates between skipping key pixels and taking the next run of other pixels
        // as one rectangle one pixel high. For the row key,key,x,x,x,key this gives one rectangle
        // from x 2 with width 3. A row of only key pixels adds nothing, so an all-key picture
        // gives an empty region.
        while (x < image.width()) {
            while (x < image.width() && line[x] == key)
                ++x;
            const int start = x;
            while (x < image.width() && line[x] != key)
                ++x;
            if (x > start)
                runs.append(QRect(start, y, x - start, 1));
        }
    }
    QRegion region;
    // Builds the region from all runs in one call rather than uniting them one at a time.
    region.setRects(runs.constData(), int(runs.size()));
    return region;
}
