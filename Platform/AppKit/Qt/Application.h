#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/ApplicationNotifications.h"

namespace ns {

class Menu;

enum class TerminateReply { Cancel, Now };

// What the application asks of its delegate while it starts, opens files and ends.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationOpenFiles(const std::vector<std::string>&) {}
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
    // No: the application would stay up without windows. On Linux nothing shows such a process,
    // so the user's close of the last window asks to terminate instead (see bindToEventLoop).
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    virtual void applicationWillTerminate() {}
};

// The application over QApplication (which must exist before it is used). It binds the main run
// loop to Qt's event loop, routes SIGTERM and SIGINT to the quit request of the Apple-event
// manager, keeps the modal sessions that a quit may abort, and ends the event loop with the
// exit status once the delegate lets it terminate. Main thread only.
class Application {
public:
    static Application& sharedApplication();

    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }

    // Binds the main queue to Qt's loop, installs the signal routes and turns the user's close of
    // the last window into a quit request unless the application ends after it anyway (once per
    // process).
    void bindToEventLoop();
    // The launch steps: before launch, the files given at launch (if any), after launch.
    void finishLaunching(const std::vector<std::string>& files);
    // Runs Qt's event loop until the application terminates, then lets the blocks of the global
    // queues and the operations running on operation queues finish (the main queue still
    // served, at most quitWaitLimitMs): they must not outlive the statics they use. Returns the
    // exit status.
    int run();
    static constexpr int quitWaitLimitMs = 60000;
    // That wait on its own, for an end that does not go through run() (the application's tests,
    // a run ended before its loop started); false when blocks are still running at the limit.
    bool finishGlobalQueues();
    // Work started outside the global queues (a running batch) is ended by these first, each
    // cancelling and waiting for its own queues. Kept: tests end several runs in one process.
    void addQuitHandler(std::function<void()> handler);

    // Asks the delegate; when it agrees: will-terminate, then the event loop ends with the exit
    // status. A second request after that does nothing.
    void terminate(const void* sender);
    bool isTerminated() const { return terminated_; }
    bool isRunning() const { return running_; }
    int exitStatus() const { return exitStatus_; }
    void setExitStatus(int status) { exitStatus_ = status; }

    // A modal session lasts from begin to end; abortModal ends the innermost one through its abort.
    // A plain panel is a bare modal window of no particular kind (not an alert, not a file panel).
    uint64_t beginModalSession(std::function<void()> abort, bool plainPanel = false);
    void endModalSession(uint64_t session);
    bool hasModalWindow() const { return !modal_.empty(); }
    bool modalWindowIsPlainPanel() const { return !modal_.empty() && modal_.back().plainPanel; }
    void abortModal();

    // While a control tracks the pointer (a slider being dragged) the main queue runs its passes
    // in the event-tracking mode, as the platform's tracking loop does, so work scheduled for the
    // default mode (the history's re-enabling among it) waits until the pointer is let go.
    // Nested begins count; the mode returns to the default after the last end.
    void beginEventTracking();
    void endEventTracking();
    bool isEventTracking() const { return eventTracking_ > 0; }
    // The mode the main queue's passes run in now.
    std::string runLoopMode() const;

    // A top-level window closed; when none is left the delegate decides whether to quit.
    void lastWindowDidClose();

    // The menu bar's model; none until the main menu is built.
    const std::shared_ptr<Menu>& mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<Menu> menu) { mainMenu_ = std::move(menu); }

    // Puts the object back to its first state (tests run several launches in one process).
    void resetForTesting();

private:
    Application() = default;
    struct Modal {
        uint64_t id;
        std::function<void()> abort;
        bool plainPanel = false;
    };
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<Menu> mainMenu_;
    std::vector<Modal> modal_;
    std::vector<std::function<void()>> quitHandlers_;
    int eventTracking_ = 0;
    uint64_t nextModal_ = 1;
    bool bound_ = false;
    bool terminated_ = false;
    bool running_ = false;
    int exitStatus_ = 0;
};

}  // namespace ns
