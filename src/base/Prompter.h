#pragma once

#include <QString>
#include <optional>

// Every question or message the client puts to the user goes through this
// interface, so rules can be tested headless with a scripted answerer.
class Prompter {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompter() = default;

    virtual void message(const QString& text) = 0;
    virtual bool askYesNo(const QString& text) = 0;
    virtual Answer askYesNoCancel(const QString& text) = 0;
    // Empty optional when the user cancels.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& initialText) = 0;
    // Empty text when the user cancels.
    virtual QString openFileName(const QString& caption, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& suggestedName,
                                 const QString& filter) = 0;
    // Opens a file or an address with the desktop's default handler.
    virtual bool openWithDesktop(const QString& fileOrAddress) = 0;
};
