/*
 * Shows at most one progress sheet per window and drives a shared set of background bars, which
 * are stopped when a sheet goes up. Window calls find their sheet by its index in two parallel
 * lists, and closed windows are weeded out on each lookup. Starting, moving and stopping the
 * background bars goes through runBlock, which moves the work to the main thread, because the
 * shared state has no lock. Work on other threads can report through atomic counters, and
 * VXProgressUpdate turns larger steps into a queued refresh of the bars.
 */
#include "Classes/Application/UserStories/VXProgress.h"

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "Classes/Application/UserStories/VXProgressWindow.h"
#include "Classes/Common/VXBuildVariant.h"
#include "Classes/Common/VXPlatformAdditions.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/Foundation/MainQueue.h"

const char* const VXProgressStartProgressForWindow = "VXProgressStartProgressForWindow";
const char* const VXProgressEndProgressForWindow = "VXProgressEndProgressForWindow";

namespace {

// Entry i of windows belongs to entry i of sheets, so the two are added to and erased from
// together, and both are reset with the last sheet. progressBars holds plain pointers that it does
// not own; a bar takes itself out in its destructor.
struct State {
    std::optional<std::vector<QPointer<QWidget>>> windows;
    std::optional<std::vector<QPointer<VXProgressWindow>>> sheets;
    std::vector<VXProgressBarProtocol*> progressBars;
    bool sheetStarted = false;
    bool backgroundStarted = false;
    bool simulationStopped = false;
};

State& state() {
    static State s;
    return s;
}

std::atomic<int64_t> gCounter{0};
std::atomic<int64_t> gLastRefreshed{0};
std::atomic<int64_t> gMaximum{0};

// A window deleted with its sheet up never asks for the end. Its entry goes, with its sheet if
// that outlived it, so that the background bars run again once no sheet is left.
void forgetClosedWindows() {
    State& s = state();
    if (!s.windows) return;
    auto& windows = *s.windows;
    // From the back, so that erasing entry i moves only entries already looked at.
    for (std::size_t i = windows.size(); i-- > 0;) {
        if (windows[i]) continue;
        if (s.sheets && i < s.sheets->size()) {
            if (QPointer<VXProgressWindow> sheet = (*s.sheets)[i]) sheet->deleteLater();
            s.sheets->erase(s.sheets->begin() + std::ptrdiff_t(i));
        }
        windows.erase(windows.begin() + std::ptrdiff_t(i));
    }
    if (windows.empty()) {
        s.sheetStarted = false;
        s.windows.reset();
        s.sheets.reset();
    }
}

// The index holds only until the lists next change, as the clean-up at the start of each lookup
// can shift the entries.
std::ptrdiff_t indexOfWindow(QWidget* window) {
    forgetClosedWindows();
    if (!window || !state().windows) return -1;
    auto& list = *state().windows;
    const auto it = std::find(list.begin(), list.end(), window);
    return it == list.end() ? -1 : std::ptrdiff_t(it - list.begin());
}

#if VX_PHOTO_EXTENSION
// Keeps a view on all four edges of the view it was added to.
class EdgePin : public QObject {
public:
    // Being a child of the view, the pin is deleted with it. The geometry is set at once because
    // the filter hears only later resizes.
    EdgePin(QWidget* view, QWidget* superview) : QObject(view), view_(view) {
        superview->installEventFilter(this);
        view->setGeometry(superview->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && view_ && watched == view_->parentWidget())
            view_->setGeometry(view_->parentWidget()->rect());
        return false;
    }

private:
    QPointer<QWidget> view_;
};
#endif

VXProgressWindow* sheetForWindow(QWidget* window) {
    const std::ptrdiff_t i = indexOfWindow(window);
    if (i < 0 || !state().sheets || std::size_t(i) >= state().sheets->size()) return nullptr;
    return (*state().sheets)[std::size_t(i)];
}


}  // namespace

VXProgressBarProtocol::~VXProgressBarProtocol() { VXProgress::unregisterBackgroundProgressBar(this); }

std::vector<QPointer<QWidget>>& VXProgress::windows() {
    if (!state().windows) state().windows.emplace();
    return *state().windows;
}

std::vector<QPointer<VXProgressWindow>>& VXProgress::sheets() {
    if (!state().sheets) state().sheets.emplace();
    return *state().sheets;
}

std::vector<VXProgressBarProtocol*>& VXProgress::progressBars() { return state().progressBars; }

// With no amount to report, the bar stands full, the percents are hidden and the flare is forced.
// The window is tested first so that no sheet is made for nothing.
void VXProgress::beginProgressForWindow(QWidget* window) {
    if (!window) return;
    auto* sheet = VXProgressWithPercentsWindow::progressWindow();
    sheet->setProgress(1.0);
    sheet->setShowPercents(false);
    sheet->forceHangAnimation();
    beginProgressWindow(sheet, window, true);
}

void VXProgress::beginProgressForWindow(QWidget* window, const std::string& title, bool animated) {
    if (!window) return;
    auto* sheet = VXProgressWithPercentsWindow::progressWindowWithTitle(title);
    sheet->setProgress(1.0);
    sheet->setShowPercents(false);
    sheet->forceHangAnimation();
    beginProgressWindow(sheet, window, animated);
}

void VXProgress::beginProgressWithPercentsForWindow(QWidget* window, const std::string& title) {
    if (!window) return;
    auto* sheet = VXProgressWithPercentsWindow::progressWindowWithTitle(title);
    sheet->setProgress(0.0);
    beginProgressWindow(sheet, window, true);
}

// Takes over progressWindow, and deletes it when the begin is dropped, so callers must not use the
// pointer afterwards.
void VXProgress::beginProgressWindow(VXProgressWindow* progressWindow, QWidget* window, bool animated) {
    // One sheet per window, no nesting: a second begin is dropped and the first end closes it.
    if (!progressWindow || !window || isProgressActive(window)) {
        delete progressWindow;
        return;
    }
    // From here until the last sheet ends, beginBackgroundProgress returns without starting the
    // bars.
    state().sheetStarted = true;
    if (state().backgroundStarted) endBackgroundProgress();
    ns::NotificationCenter::defaultCenter().post(VXProgressStartProgressForWindow, window);
    windows().push_back(window);
    sheets().push_back(progressWindow);
#if VX_PHOTO_EXTENSION
    // The editor lives in the host's window: no sheet, a cover over all of it that takes the
    // clicks.
    (void)animated;
    window->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    progressWindow->setShowDisabledBackground(true);
    progressWindow->adjustPosition();
    QWidget* content = progressWindow->contentView();
    content->setParent(window);
    new EdgePin(content, window);
    content->show();
    content->raise();
#else
    VXWindowAdditions::beginSheet(window, progressWindow, animated, [](int) {});
#endif
}

void VXProgress::endProgressForWindow(QWidget* window, bool) {
    const std::ptrdiff_t i = indexOfWindow(window);
    // An end without a sheet still posts the notification, so a listener waiting for it is not
    // left hanging. After begin, begin, end, end the first end closes the sheet and the second
    // only posts.
    if (!window || i < 0 || !state().sheets || state().sheets->empty()) {
        ns::NotificationCenter::defaultCenter().post(VXProgressEndProgressForWindow, window);
        return;
    }
    const std::size_t index = std::size_t(i);
    QPointer<VXProgressWindow> sheet = index < sheets().size() ? sheets()[index] : nullptr;
#if VX_PHOTO_EXTENSION
    if (sheet) {
        QWidget* content = sheet->contentView();
        content->hide();
        content->setParent(nullptr);
        content->deleteLater();
    }
    window->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // On the calling thread: the export waits for this to hand over its picture.
    ns::NotificationCenter::defaultCenter().post(VXProgressEndProgressForWindow, window);
#else
    if (sheet) {
        sheet->done(QDialog::Accepted);
        sheet->hide();
        sheet->deleteLater();
    }
    ns::MainQueue::postNotification(VXProgressEndProgressForWindow, window);
#endif
    // Erasing the same index from both lists keeps the later pairs in step. Once the last window
    // is gone the background bars are allowed again, but they start only with the next
    // beginBackgroundProgress.
    windows().erase(windows().begin() + i);
    if (index < sheets().size()) sheets().erase(sheets().begin() + i);
    if (windows().empty()) {
        state().sheetStarted = false;
        state().windows.reset();
        state().sheets.reset();
    }
}

bool VXProgress::isProgressActive(QWidget* window) { return indexOfWindow(window) >= 0; }

VXProgressWithPercentsWindow* VXProgress::progressWindowForWindow(QWidget* window) {
    // Null for a sheet of another class, so the calls on percents and the flare then do nothing,
    // while setTitle works on any sheet.
    return qobject_cast<VXProgressWithPercentsWindow*>(sheetForWindow(window));
}

void VXProgress::setProgress(double progress, QWidget* window) {
    if (auto* sheet = progressWindowForWindow(window)) sheet->setProgress(progress);
}

void VXProgress::setTitle(const std::string& title, QWidget* window) {
    if (auto* sheet = sheetForWindow(window)) sheet->setProgressTitle(title);
}

void VXProgress::setPercentsHidden(bool hidden, QWidget* window) {
    if (auto* sheet = progressWindowForWindow(window)) sheet->setShowPercents(!hidden);
}

void VXProgress::forceHangAnimationForWindow(QWidget* window) {
    if (auto* sheet = progressWindowForWindow(window)) sheet->forceHangAnimation();
}

// On the main thread the block has run when this returns; elsewhere it is only queued, so blocks
// must capture by value and callers must not count on the effect yet.
void VXProgress::runBlock(std::function<void()> block) {
    if (ns::isMainThread())
        block();
    else
        ns::MainQueue::async(std::move(block));
}

void VXProgress::registerBackgroundProgressBar(VXProgressBarProtocol* bar) {
    runBlock([bar] {
        // Ended before the bar is added, so the newcomer gets no stop for a run it never joined;
        // the bars start together at the next begin.
        endBackgroundProgress();
        if (bar) state().progressBars.push_back(bar);
    });
}

// Runs directly instead of through runBlock, because it is called from the bar's destructor: a
// queued removal would leave a dead pointer in the list.
void VXProgress::unregisterBackgroundProgressBar(VXProgressBarProtocol* bar) {
    auto& bars = state().progressBars;
    bars.erase(std::remove(bars.begin(), bars.end(), bar), bars.end());
}

void VXProgress::beginBackgroundProgress() {
    runBlock([] {
        forgetClosedWindows();
        if (state().sheetStarted) return;
        state().simulationStopped = false;
        // Goes through a copy, so that a change to the list made during startProgress does not
        // upset the loop.
        for (auto* bar : std::vector(state().progressBars)) bar->startProgress();
        state().backgroundStarted = true;
    });
}

void VXProgress::endBackgroundProgress() {
    runBlock([] {
        if (!state().backgroundStarted) return;
        state().simulationStopped = false;
        state().backgroundStarted = false;
        for (auto* bar : std::vector(state().progressBars)) {
            bar->stopProgress();
            bar->setProgress(0.0);
        }
    });
}

void VXProgress::setBackgroundProgress(double progress) {
    runBlock([progress] {
        if (!state().backgroundStarted) return;
        for (auto* bar : std::vector(state().progressBars)) bar->setProgress(progress);
    });
}

bool VXProgress::isBackgroundProgressActive() { return state().backgroundStarted; }

void VXProgress::timerFired() {
    runBlock([] {
        const int64_t maximum = gMaximum.load();
        // The maximum can change between the queueing and this run, and a zero would make the
        // division meaningless.
        if (maximum == 0) return;
        const double fraction = double(gCounter.load()) / double(maximum);
        for (auto* bar : std::vector(state().progressBars)) bar->setProgress(fraction);
    });
}

// Each round adds a tenth of what is left and queues the next with the rest. An amount of 0.5 adds
// 0.05, then 0.045, then 0.0405, so the total nears 0.5 in ever smaller steps. The rounds go on
// until one finds simulationStopped set.
void VXProgress::setSimulativeEndlessBackgroundProgress(double amount, double seconds) {
    runBlock([amount, seconds] {
        if (state().simulationStopped) return;
        const double step = amount / 10.0;
        for (auto* bar : std::vector(state().progressBars)) bar->setProgress(bar->progress() + step);
        ns::MainQueue::asyncAfter(
            seconds, [amount, step, seconds] { setSimulativeEndlessBackgroundProgress(amount - step, seconds); });
    });
}

void VXProgress::prepareForSimulativeBackgroudProgress() {
    runBlock([] { state().simulationStopped = false; });
}

void VXProgress::stopSimulativeBackgroundProgress() {
    runBlock([] { state().simulationStopped = true; });
}

void VXProgressUpdate(int64_t delta) {
    const int64_t counter = gCounter.fetch_add(delta) + delta;
    const int64_t maximum = gMaximum.load();
    // With no maximum there is nothing to measure against; callers set it first.
    if (maximum == 0) return;
    // Refreshes only when more than a hundredth of the maximum has passed since the last one: with
    // 1000, a count of 10 queues nothing and 11 does. This keeps many small steps from flooding
    // the main queue.
    if (double(counter - gLastRefreshed.load()) / double(maximum) > 0.01) {
        gLastRefreshed.store(counter);
        ns::MainQueue::async([] { VXProgress::timerFired(); });
    }
}

// The maximum is left as it is, so a new job of another size also needs VXProgressSetMax.
void VXProgressReset() {
    gCounter.store(0);
    gLastRefreshed.store(0);
}

void VXProgressSetMax(int64_t maximum) { gMaximum.store(maximum); }
int64_t VXProgressGet() { return gCounter.load(); }
int64_t VXProgressGetMax() { return gMaximum.load(); }
