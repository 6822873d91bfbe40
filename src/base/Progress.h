#pragma once

#include <QObject>
#include <QString>

// The progress window seen from the logic. Closing the window is how the user
// cancels a long operation; waiting requests listen for cancelled().
class Progress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A total below 1 shows an activity display without a count.
    virtual void ShowProgress(const QString& caption, int total) = 0;
    virtual void StepProgress(int steps = 1) = 0;
    virtual void CloseProgress() = 0;
    // True once the user closed the window during the current operation.
    virtual bool ProgressCancelled() const = 0;
    // The open flag: true from ShowProgress until the window closes.
    virtual bool isShowing() const = 0;

Q_SIGNALS:
    void cancelled();
};

// For work that runs without a window (tests, background ticks).
class NoProgress final : public Progress {
    Q_OBJECT
public:
    using Progress::Progress;
    void ShowProgress(const QString&, int) override {}
    void StepProgress(int) override {}
    void CloseProgress() override {}
    bool ProgressCancelled() const override { return false; }
    bool isShowing() const override { return false; }
};
