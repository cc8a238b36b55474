/*
 * Keeps the choice of active and edited layer together with the display switches for masks,
 * clipped pixels and overlays. Activating a layer registers history, lets the edited layer follow,
 * recomputes the active flag of every layer and then announces the change. The clipping and
 * overlay switches hold their value here for comparison and pass it to the library processor
 * through the image processing queue before asking for a redraw.
 */
#include <algorithm>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXNotificationQueue.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

const char* const kVXImageProcessorActiveLayerDidChange = "kVXImageProcessorActiveLayerDidChange";
const char* const kVXImageProcessorEditedLayerWillChange = "kVXImageProcessorEditedLayerWillChange";
const char* const kVXImageProcessorEditedLayerDidChange = "kVXImageProcessorEditedLayerDidChange";
const char* const kVXImageProcessorMaskVisibilityDidChange = "kVXImageProcessorMaskVisibilityDidChange";
const char* const kVXImageProcessorShowClippingDidChange = "kVXImageProcessorShowClippingDidChange";

void VXVexaProcessor::setActiveLayer(const std::shared_ptr<VXIPLayer>& layer, bool skip) {
    // Null, the current layer and a layer outside the list are turned away before history is
    // touched, so such calls leave no entry.
    if (!layer || layer == activeLayer_ || std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) return;
    if (auto history = historyManager()) history->registerHistoryWithActionName(layer->name() + ": Activated");
    activeLayer_ = layer;
    // Editing moves along only if a layer was being edited already; a new layer that cannot be
    // edited ends it.
    setEditedLayer(editedLayer_ && canEditLayer(layer) ? layer : nullptr);
    validateActiveLayerAndSkipStateDidChangeNotification(skip);
    setNeedsDisplayWithInfo(VXChangeInfo(kVXImageProcessorActiveLayerDidChange));
    ns::MainQueue::postNotification(kVXImageProcessorActiveLayerDidChange, this);
}

void VXVexaProcessor::validateActiveLayerAndSkipStateDidChangeNotification(bool skip) {
    // Works on a copy, so the indexes hold even if a setActive call leads to a change of the list.
    const auto layers = layers_;
    const auto it = std::find(layers.begin(), layers.end(), activeLayer_);
    const size_t active = (activeLayer_ && it != layers.end()) ? size_t(it - layers.begin()) : SIZE_MAX;
    // Layers up to the active one are switched on and those above it off: with index 2 of 5
    // active, 0 to 2 get true, 3 and 4 false. Without a listed active layer the index is SIZE_MAX
    // and all are on.
    for (size_t i = 0; i < layers.size(); ++i) layers[i]->setActive(active >= i, skip);
}

void VXVexaProcessor::setEditedLayer(const std::shared_ptr<VXIPLayer>& layer, bool chosen) {
    if (layer == editedLayer_ || (layer && !(chosen ? canEditChosenLayer(layer) : canEditLayer(layer)))) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post(kVXImageProcessorEditedLayerWillChange, this);
    // Has to run before the field changes, since it finishes the drawing on the mask of the layer
    // being left.
    finishDrawing();
    editedLayer_ = layer;
    center.post(kVXImageProcessorEditedLayerDidChange, this);
}

void VXVexaProcessor::finishDrawing() {
    if (editedLayer_) editedLayer_->mask()->finishDrawing();
}

void VXVexaProcessor::setShowMask(bool show) {
    if (show == showMask_) return;
    showMask_ = show;
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorMaskVisibilityDidChange, this);
}

void VXVexaProcessor::setShowHotPixels(bool show) {
    if (show == showHotPixels_) return;
    showHotPixels_ = show;
    auto weak = weakSelf();
    imageProcessingQueue()->addOperationWithBlock([weak, show] {
        if (auto self = weak.lock()) self->cppProcessor_->setShowHotPixels(show);
    });
    setNeedsDisplay();
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorShowClippingDidChange, this);
}

void VXVexaProcessor::setShowColdPixels(bool show) {
    if (show == showColdPixels_) return;
    showColdPixels_ = show;
    auto weak = weakSelf();
    imageProcessingQueue()->addOperationWithBlock([weak, show] {
        if (auto self = weak.lock()) self->cppProcessor_->setShowColdPixels(show);
    });
    setNeedsDisplay();
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorShowClippingDidChange, this);
}

void VXVexaProcessor::setOverlayPixelsType(uint64_t type) {
    if (type == overlayPixelsType_) return;
    overlayPixelsType_ = type;
    // Numbers other than 1 and 2 reach the library as 0, while the field keeps the number given: 5
    // is stored as 5 and sent as 0.
    const auto library = type == 1 ? vexa::OverlayPixelsType(1) : type == 2 ? vexa::OverlayPixelsType(2) : vexa::OverlayPixelsType(0);
    auto weak = weakSelf();
    imageProcessingQueue()->addOperationWithBlock([weak, library] {
        if (auto self = weak.lock()) self->cppProcessor_->setOverlayPixelsType(library);
    });
    setNeedsDisplay();
}

void VXVexaProcessor::forcePostStateNotifications() { notificationQueue()->forcePostDefferedNotifications(); }

void VXVexaProcessor::setPostStateNotificationsSuspended(bool suspended) { notificationQueue()->setSuspended(suspended); }
