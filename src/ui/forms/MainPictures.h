#pragma once

#include "org/Organisation.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegion>

// The pictures of the main window, drawn rather than shipped.

// The designed title picture iTit shows until a logo is there.
QPixmap TitlePicture();
// The program's own icon (window and tray).
QIcon ProgramIcon();
// SIcon(0): the alternate tray icon of the flashing.
QIcon AlternateTrayIcon();
// The node icons of the organisation tree.
QIcon TreeIcon(OrgImage image);
// The tips panel's picture: a note of the given size with a white surround, and a
// pointer on its left towards the tree.
QImage TipsPicture(QSize size);

// The shaped-picture routine: the part of the picture whose pixels differ from the
// transparent colour.
QRegion OpaqueRegion(const QImage& picture, QRgb transparent = qRgb(255, 255, 255));
