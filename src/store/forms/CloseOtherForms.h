#pragma once

#include <QString>

// The property a window's close handler reads; "DontCancel" lets the close go ahead
// without questions (the main window, for one, would otherwise only minimise).
inline constexpr char TagProperty[] = "Tag";
inline const QString DontCancelTag = QStringLiteral("DontCancel");

// Closes every open top-level window, the most recently opened first, except those whose
// title begins with the prefix; an empty prefix closes them all.
void CloseOtherForms(const QString& captionPrefix);
