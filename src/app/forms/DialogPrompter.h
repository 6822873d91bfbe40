#pragma once

#include "base/Prompter.h"

class QWidget;

// The Prompter of the running program: Qt's standard dialogs.
class DialogPrompter final : public Prompter {
public:
    void message(const QString& text) override;
    bool askYesNo(const QString& text) override;
    Answer askYesNoCancel(const QString& text) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& initialText) override;
    QString openFileName(const QString& caption, const QString& filter) override;
    // Leaves the question about an existing file to the caller, which asks in its own words;
    // a name given without a suffix takes the suffix of the chosen filter.
    QString saveFileName(const QString& caption, const QString& suggestedName,
                         const QString& filter) override;
    bool openWithDesktop(const QString& fileOrAddress) override;
};
