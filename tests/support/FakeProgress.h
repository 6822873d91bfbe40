#pragma once

#include "base/Progress.h"

#include <QStringList>

// Records captions and steps; cancelByUser() plays the user closing the window.
class FakeProgress final : public Progress {
    Q_OBJECT
public:
    using Progress::Progress;

    QStringList captions;
    int total = 0;
    int steps = 0;
    int closes = 0;

    void ShowProgress(const QString& caption, int totalSteps) override
    {
        captions << caption;
        total = totalSteps;
        steps = 0;
        showing_ = true;
        cancelled_ = false;
    }
    void StepProgress(int n) override { steps += n; }
    // The cancelled flag is left unchanged here; only the next ShowProgress clears it.
    void CloseProgress() override
    {
        ++closes;
        showing_ = false;
    }
    bool ProgressCancelled() const override { return cancelled_; }
    bool isShowing() const override { return showing_; }

    void cancelByUser()
    {
        showing_ = false;
        cancelled_ = true;
        Q_EMIT cancelled();
    }

private:
    bool showing_ = false;
    bool cancelled_ = false;
};
