/*
 * Implements Progress with a top-level window that is made on the first ShowProgress and that
 * CloseProgress hides without destroying it. With a positive total, the bar counts steps and the
 * counter label shows ProgressCounterText. With no total, Timer1 cycles the bar as an activity
 * display. Steps repaint at most once per RefreshIntervalMs, except on the step that reaches the
 * total. Closing the window by hand, but not through CloseProgress, sets the cancelled flag and
 * emits cancelled.
 */
#include "store/forms/ProgressWindow.h"

#include "store/ProgressText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Painting on every step would cost more than the work being measured.
constexpr qint64 RefreshIntervalMs = 80;
// The activity bar's range; tick walks the bar from 0 to this value and then wraps.
constexpr int ActivityRange = 100;

}  // namespace

class ProgressWindow::Window final : public QWidget {
public:
    // With no parent, the widget is a window of its own, and it stays above other windows.
    explicit Window(ProgressWindow& owner)
        : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), owner_(owner)
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        // Every close, by hand or by the program, reaches windowClosed, which tells the two apart.
        owner_.windowClosed();
    }

private:
    ProgressWindow& owner_;
};

ProgressWindow::ProgressWindow(QObject* parent) : Progress(parent) {}

ProgressWindow::~ProgressWindow()
{
    // The window has no Qt parent, so it is deleted here. The QPointer is null if the window is
    // already gone, and deleting null does nothing.
    delete window_;
}

void ProgressWindow::createWindow()
{
    window_ = new Window(*this);
    window_->setObjectName(u"Indicator"_s);
    caption_ = new QLabel(window_);
    caption_->setObjectName(u"Label_0"_s);
    caption_->setWordWrap(true);
    bar_ = new QProgressBar(window_);
    bar_->setObjectName(u"Bar"_s);
    bar_->setTextVisible(false);
    counter_ = new QLabel(window_);
    counter_->setObjectName(u"Label_1"_s);
    timer_ = new QTimer(window_);
    timer_->setObjectName(u"Timer1"_s);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, &ProgressWindow::tick);

    auto* layout = new QVBoxLayout(window_);
    layout->addWidget(caption_);
    layout->addWidget(bar_);
    layout->addWidget(counter_);
    // About 60 average characters wide.
    window_->setMinimumWidth(window_->fontMetrics().averageCharWidth() * 60);
}

void ProgressWindow::ShowProgress(const QString& caption, int total)
{
    if (!window_)
        createWindow();
    total_ = total;
    done_ = 0;
    cancelled_ = false;
    showing_ = true;
    caption_->setText(caption);
    window_->setWindowTitle(caption);
    counter_->clear();
    // A total of 0 or less means no count is known.
    if (total < 1) {
        bar_->setRange(0, ActivityRange);
        timer_->start();
    } else {
        bar_->setRange(0, total);
        timer_->stop();
    }
    bar_->setValue(0);
    window_->show();
    window_->raise();
    // started_ times the counter text, and lastRefresh_ limits how often the window repaints.
    started_.start();
    lastRefresh_.start();
}

void ProgressWindow::StepProgress(int steps)
{
    if (!showing_)
        return;
    done_ += steps;
    // True only on the step that crosses the total. For example, with total 10, done 9 and a step
    // of 2, done becomes 11 with 9 before, so this step paints the bar full.
    const bool reachedEnd = total_ >= 1 && done_ >= total_ && done_ - steps < total_;
    if (!reachedEnd && lastRefresh_.elapsed() < RefreshIntervalMs)
        return;
    lastRefresh_.start();
    refresh();
    // Lets the window paint and receive its close button; clicks elsewhere wait, so a
    // second operation cannot start inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::refresh()
{
    // In activity mode the timer moves the bar, and there is no count to show.
    if (total_ < 1)
        return;
    // Clamped because steps may overshoot the total.
    bar_->setValue(static_cast<int>(std::min(done_, total_)));
    const QString text = ProgressCounterText(started_.elapsed(), done_, total_);
    // An empty text leaves the last text shown.
    if (!text.isEmpty())
        counter_->setText(text);
}

void ProgressWindow::tick()
{
    // With range 0 to 100, the value goes 99, 100, then back to 0.
    bar_->setValue(bar_->value() >= bar_->maximum() ? bar_->minimum() : bar_->value() + 1);
}

void ProgressWindow::CloseProgress()
{
    // A pending close by hand is handled first; it leaves showing_ false, so the check below then
    // returns.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!window_ || !showing_)
        return;
    // Marks the close as the program's, so windowClosed does not count it as a cancel.
    closingByProgram_ = true;
    window_->close();
    closingByProgram_ = false;
}

void ProgressWindow::windowClosed()
{
    timer_->stop();
    const bool wasShowing = showing_;
    showing_ = false;
    // Closing a window that is already hidden does nothing more.
    if (closingByProgram_ || !wasShowing)
        return;
    cancelled_ = true;
    Q_EMIT cancelled();
}
