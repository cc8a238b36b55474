/*
 * Passes editor commands and questions on to the app state, its tool settings, the image processor
 * and the current window. Without an app state or processor a command does nothing and a question
 * answers false, zero, null or an empty value. Most methods are one such guarded call; creating a
 * bracket layer is the exception, as it answers through a callback and holds the document only
 * weakly until then. Effects and parameters are looked up again by identifier on the active layer
 * at each call.
 */
#include <QWidget>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/URL.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

// What the reaction object and the validator read and change of the document: mostly its app
// state, its processor and the tool settings.

void VXDocument::zoomWithType(int type) {
    if (auto s = appState()) s->zoomWithType(type);
}
void VXDocument::zoomWithPercent(double percent) {
    if (auto s = appState()) s->zoomWithPercent(percent);
}
bool VXDocument::isFitToScreen() {
    auto s = appState();
    // False also when there is no app state, so it does not prove that the picture is zoomed; the
    // other yes-or-no questions here work the same way.
    return s && s->fitToScreen;
}
bool VXDocument::singleViewMode() {
    auto s = appState();
    return s && s->isSingleViewMode();
}
void VXDocument::setSingleViewMode(bool on) {
    if (auto s = appState()) s->setSingleViewMode(on);
}
bool VXDocument::quickCompareEnabled() {
    auto s = appState();
    return s && s->quickCompareEnabled();
}
void VXDocument::setQuickCompareEnabled(bool on) {
    if (auto s = appState()) s->setQuickCompareEnabled(on);
}
bool VXDocument::compareEnabled() {
    auto s = appState();
    return s && s->compareEnabled();
}
void VXDocument::setCompareEnabled(bool on) {
    if (auto s = appState()) s->setCompareEnabled(on);
}
void VXDocument::collapseAllFilters() {
    if (auto s = appState()) s->collapseAllFilters();
}
void VXDocument::expandAllFilters() {
    if (auto s = appState()) s->expandAllFilters();
}
bool VXDocument::isFilterCatalogVisible() {
    auto s = appState();
    return s && s->isFilterCatalogVisible();
}
void VXDocument::setFilterCatalogVisible(bool visible) {
    if (auto s = appState()) s->setFilterCatalogVisible(visible);
}
void VXDocument::radialGradientToolInvertButtonClicked() {
    if (auto s = appState()) s->radialGradientToolInvertButtonClicked();
}
bool VXDocument::isImageFullScreen() {
    auto s = appState();
    return s && s->isImageFullScreen();
}
void VXDocument::setImageFullScreen(bool fullScreen) {
    if (auto s = appState()) s->setImageFullScreen(fullScreen);
}

// What counts is progress reported by the views for the current window, the kind that
// beginProgress below starts.
bool VXDocument::mainWindowHasSheet() { return views().isProgressActive(currentWindow()); }

// Switches the Qt window itself, while setImageFullScreen above goes to the app state. The window
// is asked for its state at each call, so a change made elsewhere, such as through the window
// system, is respected.
void VXDocument::toggleCurrentWindowFullScreen() {
    QWidget* window = currentWindow();
    if (!window) return;
    if (window->isFullScreen())
        window->showNormal();
    else
        window->showFullScreen();
}

void VXDocument::activateApplication() {
    if (QWidget* window = currentWindow()) {
        // Raising only lifts the window above its siblings; activating is what asks for the
        // keyboard focus, so both are needed.
        window->raise();
        window->activateWindow();
    }
}

// This and endProgress each look up the current window anew, so a begin and its end reach the same
// window only if the current window has not changed in between.
void VXDocument::beginProgress(const std::string& title) { views().beginProgress(currentWindow(), title, true); }
void VXDocument::endProgress() { views().endProgress(currentWindow(), true); }

// ---- tool settings ----

int64_t VXDocument::brushDrawState() {
    auto s = appState();
    // Zero stands in for the state when there is no app state to ask.
    return s ? s->brushSettings().drawState() : 0;
}
void VXDocument::brushSetDrawState(int64_t state) {
    if (auto s = appState()) s->brushSettings().setDrawState(state);
}
void VXDocument::brushChangeBrushRadiusWithStep(double step) {
    // The brush settings get the step as a double, without the whole-number conversion that the
    // clone, erase and dodge-burn methods below make.
    if (auto s = appState()) s->brushSettings().changeBrushRadiusWithStep(step);
}
void VXDocument::brushChangeSoftnessWithStep(double step) {
    if (auto s = appState()) s->brushSettings().changeSoftnessWithStep(step);
}
void VXDocument::brushChangeOpacityWithStep(double step) {
    if (auto s = appState()) s->brushSettings().changeOpacityWithStep(step);
}
void VXDocument::brushResetSettings() {
    if (auto s = appState()) s->brushSettings().resetSettings();
}
void VXDocument::cloneChangeCloneBrushRadiusWithStep(double step) {
    // The step is cut toward zero to a whole number: 2.7 becomes 2, -1.5 becomes -1, and 0.5
    // becomes 0.
    if (auto s = appState()) s->cloneAndStampSettings().changeCloneBrushRadiusWithStep(int64_t(step));
}
void VXDocument::cloneChangeCloneSoftnessWithStep(double step) {
    if (auto s = appState()) s->cloneAndStampSettings().changeCloneSoftnessWithStep(int64_t(step));
}
void VXDocument::cloneResetSettings() {
    if (auto s = appState()) s->cloneAndStampSettings().resetSettings();
}

void VXDocument::eraseChangeEraseBrushRadiusWithStep(double step) {
    if (auto s = appState()) s->eraseSettings().changeEraseBrushRadiusWithStep(int64_t(step));
}
void VXDocument::eraseResetSettings() {
    if (auto s = appState()) s->eraseSettings().resetSettings();
}
void VXDocument::dodgeBurnChangeBrushRadiusWithStep(double step) {
    auto s = appState();
    // The dodge-burn settings come as a pointer that can be null even when there is an app state,
    // unlike the other tools' settings, which are used as references; hence the second check in
    // all the dodge-burn methods.
    if (auto* d = s ? s->dodgeBurnSettings() : nullptr) d->changeBrushRadiusWithStep(int64_t(step));
}
void VXDocument::dodgeBurnChangeSoftnessWithStep(double step) {
    auto s = appState();
    if (auto* d = s ? s->dodgeBurnSettings() : nullptr) d->changeSoftnessWithStep(int64_t(step));
}
int64_t VXDocument::dodgeBurnState() {
    auto s = appState();
    auto* d = s ? s->dodgeBurnSettings() : nullptr;
    return d ? int64_t(d->state()) : 0;
}
void VXDocument::dodgeBurnSetState(int64_t state) {
    auto s = appState();
    // The value is converted to unsigned, so only zero and above pass unchanged; -1 would arrive
    // as 18446744073709551615.
    if (auto* d = s ? s->dodgeBurnSettings() : nullptr) d->setState(uint64_t(state));
}
// Without settings neither the maximum nor the minimum is reported, so two false answers can mean
// a radius between the limits or no settings at all.
bool VXDocument::dodgeBurnIsBrushRadiusMax() {
    auto s = appState();
    auto* d = s ? s->dodgeBurnSettings() : nullptr;
    return d && d->isBrushRadiusMax();
}
bool VXDocument::dodgeBurnIsBrushRadiusMin() {
    auto s = appState();
    auto* d = s ? s->dodgeBurnSettings() : nullptr;
    return d && d->isBrushRadiusMin();
}
bool VXDocument::dodgeBurnIsSoftnessMax() {
    auto s = appState();
    auto* d = s ? s->dodgeBurnSettings() : nullptr;
    return d && d->isSoftnessMax();
}
bool VXDocument::dodgeBurnIsSoftnessMin() {
    auto s = appState();
    auto* d = s ? s->dodgeBurnSettings() : nullptr;
    return d && d->isSoftnessMin();
}
bool VXDocument::eraseIsEraseBrushRadiusMax() {
    auto s = appState();
    return s && s->eraseSettings().isEraseBrushRadiusMax();
}
bool VXDocument::eraseIsEraseBrushRadiusMin() {
    auto s = appState();
    return s && s->eraseSettings().isEraseBrushRadiusMin();
}

bool VXDocument::brushIsBrushRadiusMax() {
    auto s = appState();
    return s && s->brushSettings().isBrushRadiusMax();
}
bool VXDocument::brushIsBrushRadiusMin() {
    auto s = appState();
    return s && s->brushSettings().isBrushRadiusMin();
}
bool VXDocument::brushIsSoftnessMax() {
    auto s = appState();
    return s && s->brushSettings().isSoftnessMax();
}
bool VXDocument::brushIsSoftnessMin() {
    auto s = appState();
    return s && s->brushSettings().isSoftnessMin();
}
bool VXDocument::cloneIsCloneBrushRadiusMax() {
    auto s = appState();
    return s && s->cloneAndStampSettings().isCloneBrushRadiusMax();
}
bool VXDocument::cloneIsCloneBrushRadiusMin() {
    auto s = appState();
    return s && s->cloneAndStampSettings().isCloneBrushRadiusMin();
}
bool VXDocument::cloneIsCloneSoftnessMax() {
    auto s = appState();
    return s && s->cloneAndStampSettings().isCloneSoftnessMax();
}
bool VXDocument::cloneIsCloneSoftnessMin() {
    auto s = appState();
    return s && s->cloneAndStampSettings().isCloneSoftnessMin();
}

bool VXDocument::showMask() {
    auto s = appState();
    return s && s->brushSettings().showMask();
}
bool VXDocument::isZoomInAvailable() {
    auto s = appState();
    // Read from a field that the app state holds; no zoom limit is worked out here.
    return s && s->zoomInAvailable;
}
bool VXDocument::isZoomOutAvailable() {
    auto s = appState();
    return s && s->zoomOutAvailable;
}

std::shared_ptr<VXTCropDescription> VXDocument::cropDescription() {
    auto s = appState();
    return s ? s->cropModeSettings().cropDescription() : nullptr;
}
const void* VXDocument::cropModeSettingsIdentity() {
    auto s = appState();
    // The address serves only to tell one settings object from another. It keeps nothing alive, so
    // a stored value must not be taken for proof that the object still exists.
    return s ? static_cast<const void*>(&s->cropModeSettings()) : nullptr;
}

// ---- the processor ----

ns::Size VXDocument::canvasSize() { return imageProcessor_ ? imageProcessor_->canvasSize() : ns::Size{}; }
void VXDocument::setEditedLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (imageProcessor_) imageProcessor_->setEditedLayer(layer);
}
std::vector<std::shared_ptr<VXIPLayer>> VXDocument::layers() {
    // An empty list can mean a processor without layers or no processor yet.
    return imageProcessor_ ? imageProcessor_->layers() : std::vector<std::shared_ptr<VXIPLayer>>{};
}
std::shared_ptr<VXIPLayer> VXDocument::activeLayer() { return imageProcessor_ ? imageProcessor_->activeLayer() : nullptr; }
std::shared_ptr<VXIPLayer> VXDocument::editedLayer() { return imageProcessor_ ? imageProcessor_->editedLayer() : nullptr; }
void VXDocument::setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (imageProcessor_) imageProcessor_->setActiveLayer(layer);
}
bool VXDocument::canEditLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // The processor decides; without one no layer can be edited, whatever layer is passed.
    return imageProcessor_ && imageProcessor_->canEditLayer(layer);
}
bool VXDocument::canReadMaskFromPasteboard() { return imageProcessor_ && imageProcessor_->canReadMaskFromPasteboard(); }

std::shared_ptr<VXIPLayer> VXDocument::createOriginalImageLayerAtIndex(std::size_t index,
                                                                       const std::string& imageName) {
    // Only a processor of this concrete type can make the layer; with another kind, or none, the
    // cast gives null and so does the method.
    const auto engine = std::dynamic_pointer_cast<VXVexaProcessor>(imageProcessor_);
    return engine ? engine->createOriginalImageLayerAtIndex(index, imageName) : nullptr;
}

void VXDocument::createBracketImageLayerAtIndex(std::size_t index, const std::string& layerName, const std::string& imageURL,
                                                std::function<void(std::shared_ptr<VXIPLayer>)> completion) {
    // The raw pointer is used only within this call, while imageProcessor_ owns the object.
    // Without an HDR processor or a path the completion gets null at once, before this method
    // returns, so a caller must be ready for an answer that early.
    auto* hdr = dynamic_cast<VXHDRImageProcessorProtocol*>(imageProcessor_.get());
    if (!hdr || imageURL.empty()) {
        if (completion) completion(nullptr);
        return;
    }
    const ns::URL url = imageURL.rfind("file://", 0) == 0 ? ns::URL::URLWithString(imageURL) : ns::URL::fileURLWithPath(imageURL);
    // The frame's layer, and its becoming active in the completion, are the one step the
    // processor registered for it.
    std::weak_ptr<VXDocument> weak = selfPointer();
    hdr->createBracketImageLayerAtIndex(index, layerName, url, [weak, completion](std::shared_ptr<VXIPLayer> layer) {
        const auto self = weak.lock();
        // The pause has to be a named local declared before the completion runs, so that it lasts
        // until the lambda ends. If the document is gone it gets a null history, and the
        // completion is still called.
        const VXHistoryPause pause(self ? self->historyManager() : nullptr);
        if (completion) completion(layer);
    });
}

namespace {
std::shared_ptr<VXIPEffect> activeEffect(const std::shared_ptr<VXIPLayer>& layer, const std::string& identifier) {
    // The conditional yields a temporary optional, whose life the const reference extends to the
    // end of the function, so the loop can walk it. A layer may have no effect list at all, and
    // null entries in a list are skipped.
    const auto& effects = layer ? layer->effects() : std::nullopt;
    if (!effects) return nullptr;
    for (const auto& e : *effects)
        if (e && e->identifier() == identifier) return e;
    return nullptr;
}
}  // namespace

std::shared_ptr<VXEffectParameterProtocol> VXDocument::effectParameter(const std::string& parameterIdentifier,
                                                                       const std::string& effectIdentifier) {
    // The search goes from the active layer to the effect and then to the parameter, and a gap at
    // any step gives null. The first match wins where identifiers repeat.
    auto effect = activeEffect(activeLayer(), effectIdentifier);
    if (!effect || !effect->parameters()) return nullptr;
    for (const auto& p : *effect->parameters())
        if (p && p->identifier() == parameterIdentifier) return p;
    return nullptr;
}

const void* VXDocument::effectIdentity(const std::string& effectIdentifier) {
    auto effect = activeEffect(activeLayer(), effectIdentifier);
    // The local shared pointer ends with this call, so the result is for comparing only and must
    // not be used to reach the effect.
    return effect ? static_cast<const void*>(effect.get()) : nullptr;
}
