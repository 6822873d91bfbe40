/*
 * Stands in for the Prompter interface in tests. Every message, question and dialog caption is
 * appended to shown, and every address or file handed to the desktop is appended to opened. Each
 * answer is taken from the front of its queue, with a fixed default once that queue is empty.
 * Tests fill the queues before the code under test asks, then compare shown and opened.
 */
#pragma once

#include "base/Prompter.h"

#include <QQueue>
#include <QStringList>

// Records every text shown and answers questions from queues (default: Yes / empty).
class ScriptedPrompter final : public Prompter {
public:
    QStringList shown;          // every message and question, in order
    QStringList opened;         // addresses and files handed to the desktop
    QQueue<bool> yesNo;
    QQueue<Answer> yesNoCancel;
    QQueue<std::optional<QString>> inputs;
    // Shared by openFileName and saveFileName, so one queue answers both dialogs in the order they
    // are asked; once it is empty, both return an empty name.
    QQueue<QString> fileNames;

    void message(const QString& text) override { shown << text; }
    bool askYesNo(const QString& text) override
    {
        shown << text;
        return yesNo.isEmpty() ? true : yesNo.dequeue();
    }
    Answer askYesNoCancel(const QString& text) override
    {
        shown << text;
        return yesNoCancel.isEmpty() ? Answer::Yes : yesNoCancel.dequeue();
    }
    std::optional<QString> inputBox(const QString& prompt, const QString&) override
    {
        shown << prompt;
        // An empty queue gives an empty optional, not an empty string, so callers can tell no
        // input apart from input that was blank.
        return inputs.isEmpty() ? std::optional<QString>() : inputs.dequeue();
    }
    QString openFileName(const QString& caption, const QString&) override
    {
        shown << caption;
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
    QString saveFileName(const QString& caption, const QString&, const QString&) override
    {
        shown << caption;
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
    bool openWithDesktop(const QString& fileOrAddress) override
    {
        opened << fileOrAddress;
        // Nothing is launched: the request is only recorded, and it is always reported as
        // successful.
        return true;
    }
};
