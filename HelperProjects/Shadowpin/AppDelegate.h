#pragma once

#include <QPointF>
#include <QSize>
#include <functional>
#include <memory>

namespace ns {
class DOChannel;
struct DOMessage;
class Timer;
}  // namespace ns
class QWidget;

// Where the pointer is on screen. The helper polls it on a short timer (X11 gives no global
// mouse monitor to a client that does not grab); tests hand in their own.
class ShadowpinPointerSource {
public:
    virtual ~ShadowpinPointerSource() = default;
    virtual QPointF position() const = 0;
};

// The helper's side of the second cursor: a frameless, always-on-top window that passes every
// input through, centred on the pointer plus an offset, or frozen at a screen position. It hears
// only the channel its parent handed it at start, so no other process can drive it; the end of
// that channel, or the followed process going, quits it at once. Main thread only.
class AppDelegate {
public:
    static constexpr const char* kDidFinishLaunching = "ShadowpinAppDidFinishLaunching";
    // How often the pointer is read, in seconds.
    static constexpr double kPollInterval = 0.008;
    // How long "terminate" waits, so that the sender's call returns before the helper goes.
    static constexpr double kTerminateDelay = 2.0;

    AppDelegate(std::unique_ptr<ns::DOChannel> channel, std::unique_ptr<ShadowpinPointerSource> pointer,
                QSize windowSize = QSize(21, 21));
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Called once the application ends; main passes QCoreApplication::exit.
    void setQuitHandler(std::function<void(int status)> quit) { quit_ = std::move(quit); }

    // Configures the window hidden, starts polling and handling the channel, then announces the
    // helper's pid to the parent.
    void applicationDidFinishLaunching();

    // The protocol, as the channel's messages reach it.
    void handle(const ns::DOMessage& message);
    void terminate();
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    int parentPid() const { return parentPid_; }
    void setParentPid(int pid);
    bool isFrozen() const { return frozen_; }
    void setFrozen(bool frozen);
    QPointF offset() const { return offset_; }
    void setOffset(QPointF offset);
    QPointF frozenPosition() const { return frozenPosition_; }
    void setFrozenPosition(QPointF position);

    // Follows the pointer (or stays frozen) and checks that the followed process is still there.
    void adjustWindowPosition();
    void adjustVisibility();
    bool isFollowingParent() const { return parentFollowed_; }
    bool hasQuit() const { return quitStatus_ >= 0; }

    QWidget* window() const { return window_.get(); }

private:
    void configureWindow();
    void quit(int status);
    bool parentIsRunning() const;

    std::unique_ptr<ns::DOChannel> channel_;
    std::unique_ptr<ShadowpinPointerSource> pointer_;
    std::unique_ptr<QWidget> window_;
    std::shared_ptr<ns::Timer> pollTimer_;
    std::function<void(int)> quit_;
    int quitStatus_ = -1;
    uint64_t terminatePerform_ = 0;

    bool hidden_ = false;
    int parentPid_ = 0;
    bool parentFollowed_ = false;
    QPointF offset_;
    bool frozen_ = false;
    QPointF frozenPosition_;
};
