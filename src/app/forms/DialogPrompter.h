#pragma once

#include "base/Prompter.h"

class QWidget;

// The Prompter of the running program: Qt's standard dialogs.
class DialogPrompter final : public Prompter {
public:
    void Message(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    Answer AskYesNoCancel(const QString& text) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& initialText) override;
    QString OpenFileName(const QString& caption, const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& suggestedName,
                         const QString& filter) override;
    bool OpenWithDesktop(const QString& fileOrAddress) override;
};
