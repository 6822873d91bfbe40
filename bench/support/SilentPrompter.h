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

    void Message(const QString& text) override
    {
        if (!expected_.contains(text))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool AskYesNo(const QString&) override { return true; }
    Answer AskYesNoCancel(const QString&) override { return Answer::Yes; }
    std::optional<QString> InputBox(const QString&, const QString&) override { return {}; }
    QString OpenFileName(const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool OpenWithDesktop(const QString&) override { return false; }

private:
    QStringList expected_;
};
