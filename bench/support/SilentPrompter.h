/*
 * Implements a Prompter that never waits for input. Yes/no questions get true or Yes, input and
 * file dialogs return empty, and opening with the desktop reports false. Messages are printed to
 * stderr unless they exactly equal one of the texts passed at construction.
 */
#pragma once

#include "base/Prompter.h"

#include <QStringList>

#include <cstdio>
#include <utility>

// Benchmarks run unattended: questions are answered Yes, messages go to stderr unless the
// benchmark expects them.
class SilentPrompter final : public Prompter {
public:
    explicit SilentPrompter(QStringList expected = {}) : expected_(std::move(expected)) {}

    void message(const QString& text) override
    {
        // Matching is exact, so a message that differs in any character from the expected texts is
        // still printed.
        if (!expected_.contains(text))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool askYesNo(const QString&) override { return true; }
    Answer askYesNoCancel(const QString&) override { return Answer::Yes; }
    std::optional<QString> inputBox(const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool openWithDesktop(const QString&) override { return false; }

private:
    QStringList expected_;
};
