/*
 * Runs an editor window: its saved and fitted frame, the image full screen mode, and the way key
 * presses reach the document. An event filter on the whole application sees a press before the
 * focused view does and offers it to the shortcuts; what they leave goes on to the view and may
 * come back up to the window's own key handlers. The frame code works on the content rectangle and
 * subtracts the window manager's margins, which are known only after the first exposure, so the
 * fit may be repeated then. The full screen flag lives in the document's app state, while the
 * window remembers only whether it was full screen beforehand.
 */
#include "Classes/Application/Window/VXWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXKeyEventMainModelProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXKeyEventService.h"
#include "Classes/Service/Services/VXUnicodeService.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/Qt/KeyEvent.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/UserDefaults.h"

namespace {

// The window property the views that own their cursor read (see VXCustomCursorProtocol.h).
constexpr const char* kCursorRectsDisabled = "vxCursorRectsDisabled";
// Tab as a character code, to compare with the unicode value of a press and not with Qt's key
// number.
constexpr uint16_t kTab = 9;

// Only contact and movement of the pen count. Other tablet events, such as the pen coming near or
// leaving, take the default branch and are delivered as usual.
bool isTabletEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: return true;
        default: return false;
    }
}

// The document's reaction and app state: through the keyboard shortcuts' view of it when it
// offers one, else as the application's document.
std::shared_ptr<VXUIReactionProtocol> reactionOf(const std::shared_ptr<VXMainModelProtocol>& model) {
    if (auto keys = std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(model)) return keys->reaction();
    return VXEditorContext::of(model).reaction();
}

}  // namespace

VXWindow::VXWindow(QWidget* parent) : QWidget(parent) {
    // A filter on the application sees the events of every object in it, other windows included,
    // so eventFilter has to sort out its own first.
    if (qApp) qApp->installEventFilter(this);
}

VXWindow::~VXWindow() {
    if (qApp) qApp->removeEventFilter(this);
}

// The result may be null, and the methods here that use it test for that.
std::shared_ptr<VXAppStateService> VXWindow::appState() const {
    auto model = mainModel();
    if (auto keys = std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(model)) return keys->appState();
    return VXEditorContext::of(model).appState();
}

// ---- frame ----

void VXWindow::locateDefault() {
    const QSize minimum = minimumSize();
    // The default is a fifth larger than the minimum each way: a minimum of 1000 by 700 gives 1200
    // by 840. Without a screen the frame stays at the origin.
    const QSize size(int(std::lround(minimum.width() * 1.2)), int(std::lround(minimum.height() * 1.2)));
    QRect frame(QPoint(0, 0), size);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    setGeometry(frame);
    saveInfo();
}

bool VXWindow::frameIsSaveable(const QSize& frame, const QSize& minimum) {
    if (minimum.width() <= 0 && minimum.height() <= 0) return false;
    // A frame is refused only when both sides are too small. Against a minimum of 1000 by 700, 900
    // by 800 is saved and 900 by 600 is not. With no minimum set, the line above refuses every
    // frame.
    return !(frame.width() < minimum.width() && frame.height() < minimum.height());
}

void VXWindow::saveInfo() {
    const QRect g = geometry();
    if (!frameIsSaveable(g.size(), minimumSize())) return;
    const std::string text = ns::stringFromRect(ns::Rect(g.x(), g.y(), g.width(), g.height()));
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    const auto stored = defaults.objectForKey(kVXCachedWindowSizeKey);
    // An unchanged frame is not written again, which spares the synchronize below.
    if (stored && stored->asString() && *stored->asString() == text) return;
    defaults.setString(kVXCachedWindowSizeKey, text);
    defaults.synchronize();
}

QRect VXWindow::availableGeometry() const {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins VXWindow::frameMargins() const {
    // Known once the window manager has framed the window; none on a platform without one.
    return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

QRect VXWindow::fittedContent() const { return availableGeometry().marginsRemoved(frameMargins()); }

QRect VXWindow::contentKeepingFrameInside(const QRect& content, const QMargins& frame, const QRect& available,
                                          const QSize& minimum) {
    if (available.isEmpty()) return content;
    const QRect room = available.marginsRemoved(frame);
    // The minimum is applied last, so it wins over the room: the content may stick out of a small
    // screen but never gets smaller than its minimum.
    const int width = std::max(std::min(content.width(), room.width()), minimum.width());
    const int height = std::max(std::min(content.height(), room.height()), minimum.height());
    // The left and top edges win where even the smallest frame does not fit: the title bar stays
    // reachable.
    const int x = std::max(std::min(content.x(), room.right() + 1 - width), room.left());
    // QRect's bottom() is the last row inside, hence the one added. With 1080 rows available and a
    // title bar of 30, the room runs from 30 to 1079; content 800 high at 500 moves up to 1080 -
    // 800 = 280.
    const int y = std::max(std::min(content.y(), room.bottom() + 1 - height), room.top());
    return QRect(x, y, width, height);
}

void VXWindow::keepFrameOnScreen() {
    const QRect available = availableGeometry();
    if (available.isEmpty()) return;
    const QRect kept = contentKeepingFrameInside(geometry(), frameMargins(), available, minimumSize());
    if (kept != geometry()) setGeometry(kept);
    // Not shown yet, or shown and not framed yet: the margins come with the first exposure.
    keepsFrameWhenFramed_ = !windowHandle() || !windowHandle()->isExposed();
}

void VXWindow::restoreFrame(const QRect& content) {
    // The frame is set first because keepFrameOnScreen reads the window's geometry and screen back
    // to correct them.
    setGeometry(content);
    keepFrameOnScreen();
}

void VXWindow::switchFitScreen() {
    const QRect fitted = fittedContent();
    if (fitted.isEmpty()) return;
    // Only an exact match counts as fitted. A window moved or resized since then is recorded and
    // fitted again instead of being restored.
    if (geometry() == fitted) {
        const auto stored = ns::UserDefaults::standardUserDefaults().objectForKey(kVXCachedWindowSizeKey);
        if (!stored || !stored->asString()) return;
        const ns::Rect r = ns::rectFromString(*stored->asString());
        // A frame never recorded reads as empty: the window keeps the screen then.
        if (r.size.width <= 0 || r.size.height <= 0) return;
        restoreFrame(QRect(int(std::lround(r.origin.x)), int(std::lround(r.origin.y)), int(std::lround(r.size.width)),
                           int(std::lround(r.size.height))));
        return;
    }
    // Recording has to come before the fit, or the fitted frame would replace the one that the
    // next switch returns to.
    saveInfo();
    setGeometry(fitted);
    keepFrameOnScreen();
}

// ---- image full screen ----

void VXWindow::switchImageFullScreen() {
    // Follows the flag in the app state, so the flag has to be set before this is called. A window
    // already full screen only hides its tool bar and remembers that; switching off then shows the
    // bar again and stays full screen. A window that was not full screen enters it here and
    // returns to normal afterwards.
    auto state = appState();
    const bool on = state && state->isImageFullScreen();
    if (on) {
        if (isFullScreen()) {
            toolBarVisibility(false);
            cameFromFullScreen_ = true;
        } else {
            showFullScreen();
        }
    } else if (cameFromFullScreen_) {
        toolBarVisibility(true);
        cameFromFullScreen_ = false;
    } else if (isFullScreen()) {
        showNormal();
    }
}

void VXWindow::toolBarVisibility(bool visible) {
    if (toolBar_) toolBar_->setVisible(visible);
}

void VXWindow::clearImageFullScreen() {
    // Only the flag changes here; the window itself is changed by switchImageFullScreen.
    if (auto state = appState()) state->setImageFullScreen(false);
}

void VXWindow::resignMainWindow() { clearImageFullScreen(); }

// ---- cursor rectangles ----

void VXWindow::disableCursorRects() {
    // Calls nest: after two disables, the first enable leaves the rectangles off and the second
    // turns them on. An enable too many is ignored, so the count stays at zero or above.
    ++disableCursorCounter_;
    setProperty(kCursorRectsDisabled, true);
}

void VXWindow::enableCursorRects() {
    if (disableCursorCounter_ > 0) --disableCursorCounter_;
    if (disableCursorCounter_ == 0) setProperty(kCursorRectsDisabled, false);
}

// A property never set reads as false, so cursor rectangles are on in a new window.
bool VXWindow::cursorRectsEnabled() const { return !property(kCursorRectsDisabled).toBool(); }

void VXWindow::setInterceptPressureEvents(bool intercept) { interceptPressureEvents_ = intercept; }

// ---- keys ----

bool VXWindow::cancelOperation(const ns::Event& event) {
    auto reaction = reactionOf(mainModel());
    if (!reaction) return false;
    const VXUnicodeValues values = VXUnicodeService::sharedInstance().unicodeValuesForEvent(event);
    return reaction->reactionMark(VXUserInterfaceService::sharedInstance().markForUnicodeValues(values));
}

bool VXWindow::keyUp(const ns::Event& event) {
    return VXKeyEventService::quickCompareKeyUp(reactionOf(mainModel()),
                                                VXUnicodeService::sharedInstance().unicodeValuesForEvent(event));
}

bool VXWindow::performKeyEquivalent(const ns::Event& event) {
    const VXUnicodeValues values = VXUnicodeService::sharedInstance().unicodeValuesForEvent(event);
    auto state = appState();
    // During image full screen, a key outside the allowed set is used up by leaving that mode and
    // does nothing else. This comes before the progress test, so it also works while a progress
    // sheet is up.
    if (state && state->isImageFullScreen() && !VXKeyEventService::imageFullScreenAllowedUnicodeValues(values)) {
        state->setImageFullScreen(false);
        return true;
    }
    // Claiming the press keeps it from the menus, the shortcuts and the focused view for as long
    // as the progress runs.
    if (state && VXProgress::isProgressActive(state->currentWindow())) return true;
    // The menu bar's items first, each validated before it runs.
    if (VXMainMenuBar::performMainMenuKeyEquivalent(event)) return true;
    // Tab is offered to the document here because Qt would otherwise use it to move the focus.
    // Other keys that the menu bar does not claim go on to the focused view.
    if (values.unicode == kTab &&
        VXKeyEventService::executeWithMainModel(std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(mainModel()),
                                                values))
        return true;
    return false;
}

void VXWindow::keyPressEvent(QKeyEvent* event) {
    // Only what no view inside took arrives here.
    if (event->key() == Qt::Key_Escape && cancelOperation(ns::eventFromKeyEvent(*event))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VXWindow::keyReleaseEvent(QKeyEvent* event) {
    // A held key sends a release with each repeat; only the real one at the end counts.
    if (!event->isAutoRepeat() && keyUp(ns::eventFromKeyEvent(*event))) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool VXWindow::isInThisWindow(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    // A dialog or sheet is a window of its own even when its parent is in here, so its events do
    // not match. Objects that are not widgets, such as the native window handle, do not match
    // either.
    return widget && widget->window() == this;
}

bool VXWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && keepsFrameWhenFramed_ && watched == windowHandle() && windowHandle()->isExposed()) {
        // The window manager has framed the window by its first exposure: its margins are known.
        keepFrameOnScreen();
    }
    // Returning true stops the event before its view sees it.
    if (interceptPressureEvents_ && isTabletEvent(type) && isInThisWindow(watched)) return true;
    if (type == QEvent::KeyPress && isInThisWindow(watched)) {
        // A press goes to the focused view first, then up its parents: take it once, where it
        // starts.
        QWidget* origin = QApplication::focusWidget();
        // With the focus in another window or nowhere, the window itself counts as the place where
        // the press starts.
        if (!origin || origin->window() != this) origin = this;
        if (watched == origin) return performKeyEquivalent(ns::eventFromKeyEvent(*static_cast<QKeyEvent*>(event)));
    }
    return false;
}

bool VXWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Close: clearImageFullScreen(); break;
        case QEvent::WindowDeactivate: {
            // A sheet of this window taking the keyboard leaves it the main window.
            QWidget* active = QApplication::activeWindow();
            // A sheet is known by its parent widget being inside this window. When another
            // application becomes active there is no active window here, so image full screen
            // ends.
            const bool ownSheet = active && active != this && active->parentWidget() && active->parentWidget()->window() == this;
            if (!ownSheet) resignMainWindow();
            break;
        }
        default: break;
    }
    return QWidget::event(event);
}
