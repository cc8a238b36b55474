#include "KalvikExtension/VXExtensionContainerView.h"

#include <QApplication>
#include <QKeyEvent>

#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXKeyEventMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXKeyEventService.h"
#include "Classes/Service/Services/VXUnicodeService.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/Qt/KeyEvent.h"

VXExtensionContainerView::VXExtensionContainerView(QWidget* parent) : QWidget(parent) {
    // Presses are seen before the focused control, so that none runs under a progress display.
    if (qApp) qApp->installEventFilter(this);
}

VXExtensionContainerView::~VXExtensionContainerView() {
    if (qApp) qApp->removeEventFilter(this);
}

bool VXExtensionContainerView::progressShown() const {
    auto keys = std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(mainModel());
    auto state = keys ? keys->appState() : nullptr;
    return state && VXProgress::isProgressActive(state->currentWindow());
}

bool VXExtensionContainerView::performKeyEquivalent(const ns::Event& event) {
    if (progressShown()) return true;
    const VXUnicodeValues values = VXUnicodeService::sharedInstance().unicodeValuesForEvent(event);
    return VXKeyEventService::executeWithMainModel(std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(mainModel()),
                                                   values);
}

bool VXExtensionContainerView::keyUp(const ns::Event& event) {
    auto keys = std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(mainModel());
    return VXKeyEventService::quickCompareKeyUp(keys ? keys->reaction() : nullptr,
                                                VXUnicodeService::sharedInstance().unicodeValuesForEvent(event));
}

// Only what no control inside took arrives here.
void VXExtensionContainerView::keyPressEvent(QKeyEvent* event) {
    if (performKeyEquivalent(ns::eventFromKeyEvent(*event))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VXExtensionContainerView::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && keyUp(ns::eventFromKeyEvent(*event))) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool VXExtensionContainerView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window() || widget->window() != window()) return false;
    // A press goes to the focused view first, then up its parents: decide once, where it starts.
    QWidget* origin = QApplication::focusWidget();
    if (!origin || origin->window() != window()) origin = window();
    if (watched != origin) return false;
    if (progressShown()) return true;
    // A press with no focus inside the editor (on the host's window itself) still reaches the
    // shortcuts, as it would through the editor's views.
    if (origin != this && !isAncestorOf(origin))
        return performKeyEquivalent(ns::eventFromKeyEvent(*static_cast<QKeyEvent*>(event)));
    return false;
}
