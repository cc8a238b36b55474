/*
 * Turns the messages arriving on the channel into a few state fields, and from those works out
 * where the cursor window sits and whether it shows. Each setter ignores a value it already holds,
 * then recomputes the position or the visibility. A repeating timer also recomputes the position,
 * which is how pointer moves and the loss of the followed process are noticed. Every way out goes
 * through quit, which acts once.
 */
#include "HelperProjects/Shadowpin/AppDelegate.h"

#include <QPainter>
#include <QWidget>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <string>
#include <unistd.h>

#include "Platform/DistributedObjects/DOChannel.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

// The cursor picture: a ring with a centre dot, light with a dark edge so it reads on any photo.
class CursorWindow final : public QWidget {
public:
    // The flags keep the window out of the window manager's hands and let clicks and keys go to
    // whatever lies beneath.
    explicit CursorWindow(QSize size)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                               Qt::X11BypassWindowManagerHint) {
        setFixedSize(size);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle("Shadowpin");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the 3 wide pen, which reaches 1.5 outside the ellipse. A 21
        // pixel window gets a ring 17 across.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 160), 3));
        p.drawEllipse(r);
        // The narrower light stroke covers the middle of the dark one, so 0.75 of dark remains on
        // either side.
        p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
        p.drawEllipse(r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(r.center(), 1.5, 1.5);
    }
};

// The whole string must be a number: "12x" stops before its end and fails. "nan" and "inf" do
// parse, so the finite check is what turns them away. After a failure out may already have been
// written, so callers must not use it.
bool parseDouble(const std::string& s, double& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

bool parseInt(const std::string& s, int& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseFlag(const std::string& s, bool& out) {
    if (s != "0" && s != "1") return false;
    out = s == "1";
    return true;
}

// Parses into locals first, so out keeps its old value unless both coordinates are good.
bool parsePoint(const std::vector<std::string>& a, QPointF& out) {
    double x = 0, y = 0;
    if (a.size() != 2 || !parseDouble(a[0], x) || !parseDouble(a[1], y)) return false;
    out = QPointF(x, y);
    return true;
}

}  // namespace

AppDelegate::AppDelegate(std::unique_ptr<ns::DOChannel> channel, std::unique_ptr<ShadowpinPointerSource> pointer,
                         QSize windowSize)
    : channel_(std::move(channel)), pointer_(std::move(pointer)), window_(std::make_unique<CursorWindow>(windowSize)) {}

AppDelegate::~AppDelegate() {
    // The timer, the delayed quit and the channel handler all hold this, so they are stopped
    // before the members go.
    if (pollTimer_) pollTimer_->invalidate();
    if (terminatePerform_) ns::RunLoop::main().cancelPerform(terminatePerform_);
    if (channel_) channel_->close();
}

void AppDelegate::applicationDidFinishLaunching() {
    configureWindow();
    adjustVisibility();
    pollTimer_ = ns::Timer::scheduledTimer(kPollInterval, true, [this](ns::Timer&) { adjustWindowPosition(); });
    if (!channel_) return;
    // The handler is in place before the announcement, so an answer to it finds someone listening.
    channel_->setHandler([this](const ns::DOMessage& m) { handle(m); });
    channel_->send({kDidFinishLaunching, {std::to_string(getpid())}});
}

void AppDelegate::configureWindow() {
    window_->hide();
    // hidden_ starts out false, so this call really changes it. The window then needs both
    // "setHidden:" with 0 and a running parent before it shows.
    setHidden(true);
}

void AppDelegate::handle(const ns::DOMessage& m) {
    // The end of the stream: the parent has gone or let go of the helper.
    if (m.selector.empty()) return quit(0);
    const auto& a = m.arguments;
    bool flag = false;
    int pid = 0;
    QPointF point;
    // Each condition checks the selector and its arguments together, so a known selector with bad
    // arguments falls through to the end like an unknown one.
    if (m.selector == "terminate" && a.empty())
        terminate();
    else if (m.selector == "setHidden:" && a.size() == 1 && parseFlag(a[0], flag))
        setHidden(flag);
    else if (m.selector == "setFrozen:" && a.size() == 1 && parseFlag(a[0], flag))
        setFrozen(flag);
    else if (m.selector == "setParentPid:" && a.size() == 1 && parseInt(a[0], pid))
        setParentPid(pid);
    else if (m.selector == "setOffset:" && parsePoint(a, point))
        setOffset(point);
    else if (m.selector == "setFrozenPosition:" && parsePoint(a, point))
        setFrozenPosition(point);
    // Anything else is not of this protocol and is ignored.
}

void AppDelegate::terminate() {
    // A non-zero terminatePerform_ means a quit is already waiting, so a second "terminate" does
    // not restart the delay.
    if (terminatePerform_ || hasQuit()) return;
    terminatePerform_ = ns::RunLoop::main().perform([this] { quit(0); }, kTerminateDelay);
}

void AppDelegate::quit(int status) {
    if (hasQuit()) return;
    // Set before the handler runs, so a nested call returns at the top. The status must not be
    // negative, because hasQuit tells by the sign.
    quitStatus_ = status;
    if (pollTimer_) pollTimer_->invalidate();
    window_->hide();
    if (quit_) quit_(status);
}

void AppDelegate::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    adjustVisibility();
}

bool AppDelegate::parentIsRunning() const {
    // Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs
    // to another user. The pid must be positive, since kill takes 0 and negative values as process
    // groups.
    return parentPid_ > 0 && (::kill(parentPid_, 0) == 0 || errno == EPERM);
}

void AppDelegate::setParentPid(int pid) {
    if (pid == parentPid_) return;
    parentPid_ = pid;
    // A pid with no running process leaves nothing to follow: the cursor stays hidden.
    parentFollowed_ = parentIsRunning();
    adjustVisibility();
}

void AppDelegate::setFrozen(bool frozen) {
    if (frozen == frozen_) return;
    frozen_ = frozen;
    adjustWindowPosition();
}

void AppDelegate::setOffset(QPointF offset) {
    if (offset == offset_) return;
    offset_ = offset;
    adjustWindowPosition();
}

void AppDelegate::setFrozenPosition(QPointF position) {
    if (position == frozenPosition_) return;
    frozenPosition_ = position;
    if (frozen_) adjustWindowPosition();
}

void AppDelegate::adjustWindowPosition() {
    if (hasQuit()) return;
    if (parentFollowed_ && !parentIsRunning()) return quit(0);  // the followed process has gone
    const QPointF p = frozen_ ? frozenPosition_ : (pointer_ ? pointer_->position() : QPointF());
    // Centres the window on the point. With a pointer at 100.4, a 21 wide window and an offset of
    // 10, x is 100.4 - 10.5 + 10 = 99.9, which rounds to 100. A frozen position takes no offset.
    QPointF origin = p - QPointF(window_->width() / 2.0, window_->height() / 2.0);
    if (!frozen_) origin = QPointF(std::round(origin.x() + offset_.x()), std::round(origin.y() + offset_.y()));
    const QPoint target(int(std::lround(origin.x())), int(std::lround(origin.y())));
    if (window_->pos() != target) window_->move(target);
}

void AppDelegate::adjustVisibility() {
    const bool show = parentFollowed_ && !hidden_ && !hasQuit();
    if (show && !window_->isVisible()) {
        adjustWindowPosition();
        window_->show();
    } else if (!show && window_->isVisible()) {
        window_->hide();
    }
}
