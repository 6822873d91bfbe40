#pragma once

#include "base/Settings.h"

#include <QFont>
#include <QHeaderView>
#include <QWidget>

// The window's text in the size of the "字体大小" setting; the desktop's size while it is unset.
// Call once the window's controls exist: grid headers take a font of their own class, which
// the window's does not reach.
inline void ApplyFontSetting(QWidget& window, const Settings& settings)
{
    const int size = static_cast<int>(settings.number(FontSizeSetting));
    if (size <= 0)
        return;
    QFont font = window.font();
    font.setPointSize(size);
    window.setFont(font);
    for (QHeaderView* header : window.findChildren<QHeaderView*>())
        header->setFont(font);
}
