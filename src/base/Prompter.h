#pragma once

#include <QString>
#include <optional>

// Every question or message the client puts to the user goes through this
// interface, so rules can be tested headless with a scripted answerer.
class Prompter {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompter() = default;

    virtual void Message(const QString& text) = 0;
    virtual bool AskYesNo(const QString& text) = 0;
    virtual Answer AskYesNoCancel(const QString& text) = 0;
    // Empty optional when the user cancels.
    virtual std::optional<QString> InputBox(const QString& prompt, const QString& initialText) = 0;
    // Empty text when the user cancels.
    virtual QString OpenFileName(const QString& caption, const QString& filter) = 0;
    virtual QString SaveFileName(const QString& caption, const QString& suggestedName,
                                 const QString& filter) = 0;
    // Opens a file or an address with the desktop's default handler.
    virtual bool OpenWithDesktop(const QString& fileOrAddress) = 0;
};
