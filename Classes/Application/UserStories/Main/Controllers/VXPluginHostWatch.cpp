/*
 * Keeps one process-wide watch on another process and, when that process ends, marks it as ended
 * and shows an alert. The end is learned from a process descriptor that the event loop reports as
 * readable or, where none can be opened, from a signal test on a timer. Both paths meet in one
 * function that acts on the first report alone, releases the descriptor and timer, and queues the
 * alert. The ended mark outlives that release until a new watch or a stop resets it.
 */
#include "Classes/Application/UserStories/Main/Controllers/VXPluginHostWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"

namespace {

struct Watch {
    pid_t host = 0;
    std::string hostName;
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    bool ended = false;

    // The notifier goes before its descriptor is closed, so it never listens on a number the
    // system may hand out again. The name and the ended mark stay, because the alert reads them
    // later.
    void clear() {
        notifier.reset();
        poll.reset();
        if (pidfd >= 0) ::close(pidfd);
        pidfd = -1;
    }
};

Watch& theWatch() {
    // Never deleted, so no notifier or timer is destroyed during static destruction, after the
    // application object has gone.
    static auto* w = new Watch();
    return *w;
}

std::string fill(std::string format, const std::string& name) {
    if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, name);
    return format;
}

void hostEnded() {
    Watch& w = theWatch();
    if (w.ended) return;
    w.ended = true;
    w.clear();
    VXSLOG("the host (process %d) has ended; the edit stays open and can no longer be handed back", int(w.host));
    // Told from the main loop, not from inside the notifier that saw it.
    ns::MainQueue::async([] { VXPluginHostWatch::tellHostHasEnded(); });
}

bool isGone(pid_t pid) {
    // The parent's end makes this process another's child at once; any other process is gone
    // once it can no longer be signalled.
    if (pid == ::getppid()) return false;
    // Signal 0 delivers nothing and only tests the target. A refusal for lack of permission still
    // proves that the process exists, so ESRCH alone counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

void VXPluginHostWatch::watchHostOfPluginMode() {
    const auto& manager = VXSPluginModeManager::sharedManager();
    if (!manager.isPluginMode()) return;
    const int64_t owner = manager.pluginOwner();
    if (owner != VXSPluginModeManager::Photoshop && owner != VXSPluginModeManager::PhotoshopElements) return;
    const pid_t parent = ::getppid();
    // Already the init process's: the host went before the editor started.
    if (parent <= 1) return;
    watch(parent, owner == VXSPluginModeManager::PhotoshopElements ? "Photoshop Elements" : "Photoshop");
}

void VXPluginHostWatch::watch(pid_t host, const std::string& hostName) {
    stop();
    Watch& w = theWatch();
    w.host = host;
    w.hostName = hostName;
    w.ended = false;
    // A process descriptor becomes readable when the process ends: no polling while it lives.
    w.pidfd = int(::syscall(SYS_pidfd_open, host, 0));
    if (w.pidfd >= 0) {
        w.notifier = std::make_unique<QSocketNotifier>(w.pidfd, QSocketNotifier::Read);
        QObject::connect(w.notifier.get(), &QSocketNotifier::activated, [] { hostEnded(); });
        return;
    }
    // The process ended before the watch began, so its end is reported at once; any other failure
    // falls through to the timer.
    if (errno == ESRCH) {
        hostEnded();
        return;
    }
    // Kernels before 5.3: asked once a second.
    w.poll = std::make_unique<QTimer>();
    QObject::connect(w.poll.get(), &QTimer::timeout, [] {
        if (isGone(theWatch().host)) hostEnded();
    });
    w.poll->start(1000);
}

void VXPluginHostWatch::stop() {
    Watch& w = theWatch();
    w.clear();
    w.host = 0;
    w.ended = false;
}

bool VXPluginHostWatch::hostHasEnded() { return theWatch().ended; }

void VXPluginHostWatch::tellHostHasEnded() {
    Watch& w = theWatch();
    // The alert was queued, so a stop or a new watch may have reset the mark in the meantime; then
    // there is nothing to tell.
    if (!w.ended) return;
    ns::Alert alert;
    alert.messageText = fill(vxLocalized("%@ is no longer running"), w.hostName);
    alert.informativeText =
        fill(vxLocalized("The edited picture can no longer be handed back to %@. Your edit is kept here: export it or "
                         "save it as a document before you close the window."),
             w.hostName);
    alert.buttons = {vxLocalized("OK")};
    alert.runModal();
}
