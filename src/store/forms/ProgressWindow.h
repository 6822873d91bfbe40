#pragma once

#include "base/Progress.h"

#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

// The progress window: a caption, the bar "Bar", a counter label and "Timer1", which runs
// the bar as an activity display when there is no count. Closing it by hand cancels.
// The window is made on first use and kept hidden between operations.
class ProgressWindow final : public Progress {
    Q_OBJECT
public:
    explicit ProgressWindow(QObject* parent = nullptr);
    ~ProgressWindow() override;

    void ShowProgress(const QString& caption, int total) override;
    void StepProgress(int steps = 1) override;
    void CloseProgress() override;
    bool ProgressCancelled() const override { return cancelled_; }
    bool isShowing() const override { return showing_; }

    // The window, for placing it and for tests; null before the first ShowProgress.
    QWidget* window() const { return window_; }

private:
    class Window;
    void createWindow();
    void refresh();
    void tick();
    void windowClosed();

    QPointer<QWidget> window_;
    QLabel* caption_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* counter_ = nullptr;
    QTimer* timer_ = nullptr;
    QElapsedTimer started_;
    QElapsedTimer lastRefresh_;
    qint64 total_ = 0;
    qint64 done_ = 0;
    bool showing_ = false;
    bool cancelled_ = false;
    bool closingByProgram_ = false;
};
