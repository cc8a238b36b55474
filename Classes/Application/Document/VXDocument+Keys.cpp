#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"
#include "Platform/AppKit/Qt/Application.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

// What the keyboard shortcuts read and change of the document (and what the console bridge
// drives through them).

bool VXDocument::hasCurrentWindow() { return currentWindow() != nullptr; }

bool VXDocument::isCurrentWindowKey() {
    QWidget* window = currentWindow();
    if (!window) return false;
    // Without a window system (offscreen, a test) no window is ever active; the document's own
    // window counts as key while no other top-level window has the focus. A window that has
    // been hidden takes no keys: a sheet just closed (the save's progress) can still be the
    // active window until it is deleted or the window system activates another.
    QWidget* active = QApplication::activeWindow();
    return !active || !active->isVisible() || active == window->window();
}

bool VXDocument::isFirstResponderTextView() {
    QWidget* focus = QApplication::focusWidget();
    return focus && (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                     qobject_cast<QPlainTextEdit*>(focus));
}

bool VXDocument::isProgressActiveOnCurrentWindow() {
    QWidget* window = currentWindow();
    return window && views().isProgressActive(window);
}

bool VXDocument::canEditActiveLayer() {
    const auto layer = imageProcessor_ ? imageProcessor_->activeLayer() : nullptr;
    return layer && imageProcessor_->canEditLayer(layer);
}

void VXDocument::rotateFlip(int direction) {
    if (direction == 0 || direction == 1) flipImage(uint64_t(direction));
}

void VXDocument::invertEditedLayerMask() {
    const auto layer = editedLayer();
    if (!layer || (imageProcessor_ && layer == imageProcessor_->initialLayer())) return;
    if (auto mask = maskOfLayer(layer)) mask->invertMask();
}

bool VXDocument::isImageInfoAvailable() {
    auto s = appState();
    return s && s->isImageInfoAvailable();
}

void VXDocument::setImageInfoAvailable(bool available) {
    if (auto s = appState()) s->setImageInfoAvailable(available, true);
}

void VXDocument::toggleClippedPixels() {
    auto s = appState();
    if (s && s->isClippedPixelsModeAvailable()) s->setClippedPixelsShown(!s->isClippedPixelsShown());
}

void VXDocument::setShowMask(bool show) {
    if (auto s = appState()) s->brushSettings().setShowMask(show);
}

void VXDocument::dodgeBurnChangeStrengthWithStep(double step) {
    auto s = appState();
    if (auto* d = s ? s->dodgeBurnSettings() : nullptr) d->changeStrengthWithStep(int64_t(step));
}

void VXDocument::showBatchProcessing() { views().showBatchProcessing(); }
