#pragma once

#include <QString>

// A window whose close box does not close it (the main window lives on in the tray): the
// program closes it for good at log-off and exit.
class ClosesForGood {
public:
    virtual void closeForGood() = 0;

protected:
    ~ClosesForGood() = default;
};

// Closes every open top-level window, the most recently opened first, except those whose
// title begins with the prefix; an empty prefix closes them all. Windows that would only
// hide are closed for good.
void CloseOtherForms(const QString& captionPrefix);
