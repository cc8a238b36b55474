#include "Platform/AppKit/Qt/Application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/AppKit/AppleEventManager.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"

namespace ns {

namespace {

int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
    // Only async-signal-safe work here: the event loop picks the byte up.
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

QTimer* gFireTimer = nullptr;

#if defined(__SANITIZE_ADDRESS__)
// Mesa unloads its software GL driver when the last X display closes, before the sanitizer's leak
// check at exit; what the driver still pointed at then looks lost, in frames that no longer have
// a module, so no suppression can name them. Held loaded, the driver's data stays for the check to
// scan. Every Mesa driver name is one shared file, so holding one name holds the one the display
// loads.
const bool gGLDriverHeld = [] {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
        if (dlopen(path, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE)) return true;
    return false;
}();
#endif

// One pass of the main queue, then a timer for the next delayed perform or timer, if any.
void pumpMainQueue() {
    const RunLoopMode mode = Application::sharedApplication().runLoopMode();
    RunLoop::main().runOnce(mode);
    if (!gFireTimer) return;
    if (const auto next = RunLoop::main().nextFireDate(mode)) {
        const double wait = std::max(0.0, *next - ns::now());
        gFireTimer->start(int(std::min(std::ceil(wait * 1000.0), 3.6e6)));
    }
}

// A window the application would be reachable through once the others have gone: what Qt
// counts for its last-window-closed signal (a top-level window, kept for quitting on close, that
// is not a tooltip, a popup or a splash, and not a secondary window of another).
bool isPrimaryWindow(const QWidget* w) {
    if (!w || !w->isWindow() || !w->testAttribute(Qt::WA_QuitOnClose) || w->parentWidget()) return false;
    switch (w->windowType()) {
        case Qt::ToolTip:
        case Qt::Popup:
        case Qt::SplashScreen:
        case Qt::Desktop: return false;
        default: break;
    }
    return !(w->windowHandle() && w->windowHandle()->transientParent());
}

// There is no menu bar or Dock on Linux that an application without windows stays in: a process
// that kept running after its last window closed could be reached by no one, and would hold on
// to what it owns (the console's port among it). So the window system's close of the last window
// (the title bar's ×, the window manager's close key) is held and becomes a request to quit, the
// same as Quit in the menu: the unsaved-changes question comes first, and a cancelled quit leaves
// the window as it was. Where the delegate lets the application end after its last window, the
// window closes first as it would anyway. Closes the application makes itself are left alone.
class LastWindowCloseFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || !event->spontaneous()) return false;
        auto* closing = qobject_cast<QWidget*>(watched);
        if (!isPrimaryWindow(closing) || !closing->isVisible()) return false;
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != closing && other->isVisible() && isPrimaryWindow(other)) return false;
        Application& app = Application::sharedApplication();
        if (app.isTerminated() || !app.delegate() || app.delegate()->applicationShouldTerminateAfterLastWindowClosed())
            return false;
        event->ignore();
        // After the window system's close has returned: the question is a modal loop of its own.
        QMetaObject::invokeMethod(
            qApp, [] { Application::sharedApplication().terminate(&Application::sharedApplication()); },
            Qt::QueuedConnection);
        return true;
    }
};

}  // namespace

Application& Application::sharedApplication() {
    static Application app;
    return app;
}

void Application::bindToEventLoop() {
    if (bound_) return;
    bound_ = true;
    QCoreApplication* qapp = QCoreApplication::instance();
    // The binding goes first thing when the QApplication is destroyed: work posted from another
    // thread after that (a background block still ending at exit) waits in the main queue
    // instead of waking an application that is gone. A later QApplication binds again.
    qAddPostRoutine([] {
        RunLoop::main().setWakeUpHandler(nullptr);
        gFireTimer = nullptr;
        sharedApplication().bound_ = false;
    });
    gFireTimer = new QTimer(qapp);
    gFireTimer->setSingleShot(true);
    QObject::connect(gFireTimer, &QTimer::timeout, qapp, [] { pumpMainQueue(); });
    RunLoop::main().setWakeUpHandler([qapp] {
        QMetaObject::invokeMethod(qapp, [] { pumpMainQueue(); }, Qt::QueuedConnection);
    });
    // Work queued before the binding runs at the first pass.
    QMetaObject::invokeMethod(qapp, [] { pumpMainQueue(); }, Qt::QueuedConnection);

    if (gSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) == 0) {
        ::fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK);
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qapp);
        QObject::connect(notifier, &QSocketNotifier::activated, qapp, [] {
            char buf[16];
            [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], buf, sizeof buf);
            AppleEventManager::sharedAppleEventManager().dispatch("aevt", "quit");
        });
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
    }
    if (qobject_cast<QApplication*>(qapp)) qapp->installEventFilter(new LastWindowCloseFilter(qapp));
    if (auto* gui = qobject_cast<QGuiApplication*>(qapp)) {
        gui->setQuitOnLastWindowClosed(false);
        QObject::connect(gui, &QGuiApplication::lastWindowClosed, qapp,
                         [] { Application::sharedApplication().lastWindowDidClose(); });
    }
}

void Application::finishLaunching(const std::vector<std::string>& files) {
    bindToEventLoop();
    // The window, its frame, the panels and the first document each store a setting or two as
    // they come up, most with a synchronize() of their own: the settings file is written once,
    // when the launch is done.
    const ns::UserDefaults::WriteBatch settings(ns::UserDefaults::standardUserDefaults());
    if (delegate_) delegate_->applicationWillFinishLaunching();
    if (delegate_ && !files.empty()) delegate_->applicationOpenFiles(files);
    if (delegate_) delegate_->applicationDidFinishLaunching();
}

int Application::run() {
    if (terminated_) return exitStatus_;
    running_ = true;
    QCoreApplication::exec();
    running_ = false;
    finishGlobalQueues();
    return exitStatus_;
}

void Application::addQuitHandler(std::function<void()> handler) { quitHandlers_.push_back(std::move(handler)); }

bool Application::finishGlobalQueues() {
    for (const auto& handler : std::vector(quitHandlers_)) handler();
    const auto finished = [] {
        return ns::DispatchQueue::outstandingGlobalBlocks() == 0 && ns::OperationQueue::executingOperations() == 0;
    };
    if (finished()) return true;
    if (RunLoop::main().runUntil(finished, std::chrono::milliseconds(quitWaitLimitMs)))
        return true;
    std::fprintf(stderr, "background work still running at quit\n");
    return false;
}

void Application::terminate(const void*) {
    if (terminated_) return;
    if (delegate_ && delegate_->applicationShouldTerminate() == TerminateReply::Cancel) return;
    if (delegate_) delegate_->applicationWillTerminate();
    NotificationCenter::defaultCenter().post(NSApplicationWillTerminateNotification, this);
    terminated_ = true;
    QCoreApplication::exit(exitStatus_);
}

uint64_t Application::beginModalSession(std::function<void()> abort, bool plainPanel) {
    const uint64_t id = nextModal_++;
    modal_.push_back({id, std::move(abort), plainPanel});
    return id;
}

void Application::endModalSession(uint64_t session) {
    modal_.erase(std::remove_if(modal_.begin(), modal_.end(), [&](const Modal& m) { return m.id == session; }),
                 modal_.end());
}

void Application::abortModal() {
    if (modal_.empty()) return;
    auto abort = modal_.back().abort;
    if (abort) abort();
}

void Application::beginEventTracking() { ++eventTracking_; }

void Application::endEventTracking() {
    if (eventTracking_ == 0) return;
    if (--eventTracking_ > 0 || !bound_) return;
    // What waited for the default mode runs at the next pass.
    if (QCoreApplication* qapp = QCoreApplication::instance())
        QMetaObject::invokeMethod(qapp, [] { pumpMainQueue(); }, Qt::QueuedConnection);
}

std::string Application::runLoopMode() const { return eventTracking_ > 0 ? EventTrackingRunLoopMode : DefaultRunLoopMode; }

void Application::lastWindowDidClose() {
    if (delegate_ && delegate_->applicationShouldTerminateAfterLastWindowClosed()) terminate(this);
}

void Application::resetForTesting() {
    delegate_.reset();
    mainMenu_.reset();
    modal_.clear();
    eventTracking_ = 0;
    terminated_ = false;
    exitStatus_ = 0;
}

}  // namespace ns
