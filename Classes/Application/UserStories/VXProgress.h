#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/VXProgressBarProtocol.h"

class VXProgressWindow;
class VXProgressWithPercentsWindow;

// Posted with the parent window as object: a sheet is about to appear over it / the sheet over
// it has closed (also for an end asked for a window that shows none).
extern const char* const VXProgressStartProgressForWindow;
extern const char* const VXProgressEndProgressForWindow;

// Progress sheets, one per window at most, and the window-less background bars fed by a shared
// counter. Class-level only; sheets and lists are used on the main thread.
class VXProgress {
public:
    VXProgress() = delete;

    static void beginProgressForWindow(QWidget* window);
    static void beginProgressForWindow(QWidget* window, const std::string& title, bool animated = true);
    static void beginProgressWithPercentsForWindow(QWidget* window, const std::string& title);
    // Takes the progress window; it is dropped when not shown.
    static void beginProgressWindow(VXProgressWindow* progressWindow, QWidget* window, bool animated = true);
    static void endProgressForWindow(QWidget* window, bool animated = true);

    static bool isProgressActive(QWidget* window);
    static VXProgressWithPercentsWindow* progressWindowForWindow(QWidget* window);
    static void setProgress(double progress, QWidget* window);
    static void setTitle(const std::string& title, QWidget* window);
    static void setPercentsHidden(bool hidden, QWidget* window);
    static void forceHangAnimationForWindow(QWidget* window);

    static std::vector<QPointer<QWidget>>& windows();
    static std::vector<QPointer<VXProgressWindow>>& sheets();
    static std::vector<VXProgressBarProtocol*>& progressBars();

    // At once on the main thread, else queued to it.
    static void runBlock(std::function<void()> block);

    static void registerBackgroundProgressBar(VXProgressBarProtocol* bar);
    // Called by a bar that goes away.
    static void unregisterBackgroundProgressBar(VXProgressBarProtocol* bar);
    static void beginBackgroundProgress();
    static void endBackgroundProgress();
    static void setBackgroundProgress(double progress);
    static bool isBackgroundProgressActive();
    static void timerFired();
    // Each step adds a tenth of what is left of the amount, every period, until stopped.
    static void setSimulativeEndlessBackgroundProgress(double amount, double seconds);
    static void prepareForSimulativeBackgroudProgress();
    static void stopSimulativeBackgroundProgress();
};

// The shared counter; VXProgressUpdate may be called from any thread.
void VXProgressUpdate(int64_t delta);
void VXProgressReset();
void VXProgressSetMax(int64_t maximum);
int64_t VXProgressGet();
int64_t VXProgressGetMax();
