#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "Classes/Common/VXImageFullScreenWindow.h"
#include "Classes/Common/VXMainModelProtocol.h"

namespace ns {
struct Event;
}
class VXAppStateService;

// The document window: keeps its frame, shows the picture alone on the screen (image full
// screen), counts nested requests to disable its cursor rectangles, can swallow tablet events
// while a popover is open, and turns Escape, the backslash key and key presses into the
// document's commands. Main thread only.
class VXWindow : public QWidget, public VXImageFullScreenWindow {
    Q_OBJECT
public:
    explicit VXWindow(QWidget* parent = nullptr);
    ~VXWindow() override;

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) { mainModel_ = model; }

    // 1.2 times the minimum size, centred on the screen, and recorded.
    void locateDefault();
    // Records the frame under kVXCachedWindowSizeKey unless it is already stored, the window
    // has no minimum size, or the frame is both narrower and lower than that minimum.
    void saveInfo();
    // A frame narrower and at the same time lower than the minimum, or any frame of a window
    // without a minimum size, is not recorded.
    static bool frameIsSaveable(const QSize& frame, const QSize& minimum);
    // Fills the screen's available area with the window's frame (its title bar and borders
    // included), or goes back to the recorded frame when it does already.
    void switchFitScreen();
    // Puts the window at that content rectangle (the form frames are stored in), moved and if
    // need be shrunk so that the frame the window manager draws around it stays on the screen.
    void restoreFrame(const QRect& content);
    // The content rectangle nearest to the given one whose frame, the content grown by the window
    // manager's margins, lies inside the available area; never smaller than the minimum size.
    static QRect contentKeepingFrameInside(const QRect& content, const QMargins& frame, const QRect& available,
                                           const QSize& minimum = {});
    // The title bar's zoom: never the window system's own maximising.
    void zoom() { switchFitScreen(); }

    // Follows the app state's image full-screen flag: from window full screen only the tool bar
    // goes; otherwise the window enters or leaves full screen.
    void switchImageFullScreen() override;
    bool cameFromFullScreen() const { return cameFromFullScreen_; }
    // The strip above the content that image full screen hides (the top bar's container).
    QWidget* toolBar() const { return toolBar_; }
    void setToolBar(QWidget* toolBar) { toolBar_ = toolBar; }
    void toolBarVisibility(bool visible);

    // Nested: as many enables as disables give the cursor rectangles back; surplus enables do
    // nothing. The state is the window property the cursor-owning views read.
    Q_INVOKABLE void disableCursorRects();
    Q_INVOKABLE void enableCursorRects();
    int64_t disableCursorCounter() const { return disableCursorCounter_; }
    bool cursorRectsEnabled() const;

    bool interceptPressureEvents() const { return interceptPressureEvents_; }
    void setInterceptPressureEvents(bool intercept);

    // Key handling; each answers whether the key was taken.
    // Escape: the hot key of the press goes to the document's reaction.
    bool cancelOperation(const ns::Event& event);
    // The backslash released without modifiers ends the quick compare.
    bool keyUp(const ns::Event& event);
    // Before the focused view sees a press: leaves image full screen on a key it does not allow,
    // swallows keys while a progress sheet is up, and hands Tab to the keyboard shortcuts.
    bool performKeyEquivalent(const ns::Event& event);

    // The window stops being the active one.
    void resignMainWindow();

    // The document's app state, when the document is one.
    std::shared_ptr<VXAppStateService> appState() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearImageFullScreen();
    QRect availableGeometry() const;
    QMargins frameMargins() const;
    // The content rectangle whose frame fills the available area.
    QRect fittedContent() const;
    // Keeps the frame inside the available area now, and once more when the window manager has
    // framed the window: before that its margins are not known.
    void keepFrameOnScreen();
    bool isInThisWindow(QObject* object) const;

    std::weak_ptr<VXMainModelProtocol> mainModel_;
    QPointer<QWidget> toolBar_;
    bool interceptPressureEvents_ = false;
    bool cameFromFullScreen_ = false;
    bool keepsFrameWhenFramed_ = false;
    int64_t disableCursorCounter_ = 0;
};
