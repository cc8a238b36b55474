/*
 * Turns state changes reported by the layers into notifications, cache clearing, validation and
 * redraws, and keeps a synchronised copy in step with its source processor. The copy observes the
 * source's notifications and repeats additions, removals, activation and orientation on its own
 * layers. It has its own layer objects, so the two lists are matched by position and must stay in
 * the same order. A change that cannot be repeated sets invalid_ on the copy. The crop rectangle
 * is passed on to the library from here as well.
 */
#include <algorithm>

#include <vexa/core/PlatformGeometry.h>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXNotificationQueue.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

const char* const kVXImageProcessorFiltersArrangementDidChange = "kVXImageProcessorFiltersArrangementDidChange";
const char* const kVXImageProcessorHardStateStartChangeNotification = "kVXImageProcessorHardStateStartChangeNotification";
const char* const kVXImageProcessorImageDidLoad = "kVXImageProcessorImageDidLoad";
const char* const kVXLayerMaskSettingsDidChange = "kVXLayerMaskSettingsDidChange";

namespace {

std::string changeType(const ns::Dictionary& info) {
    const ns::Value* v = ns::find(info, kVXChangeTypeStateInfoKey);
    return v ? v->stringValue() : std::string{};
}

bool flag(const ns::Dictionary& info, const char* key) {
    const ns::Value* v = ns::find(info, key);
    return v && v->boolValue();
}

// Gives the indexes in ascending order. The present flag tells a missing key from an empty list,
// and a value that is not an array counts as present but empty. A negative number becomes a huge
// size_t, which the callers' range checks then reject.
std::vector<size_t> indexesOf(const ns::Dictionary& info, const char* key, bool& present) {
    std::vector<size_t> out;
    const ns::Value* v = ns::find(info, key);
    present = v != nullptr;
    if (v)
        if (const ns::Array* a = v->asArray())
            for (const auto& i : *a) out.push_back(size_t(i.integerValue()));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Announces a slow change once per restore: the change must ask for progress, the history must be
// applying a level, and the flag must not be set yet. restoreStateForUUID clears the flag again
// and posts the matching finish notification.
void VXVexaProcessor::childWillChangeState(const void* /*child*/, const ns::Dictionary& info) {
    if (changeType(info) != VXLayerDidChangeStateNotification || !flag(info, VXLayerDidChangeStateNeedProgress) ||
        needProgressForChangingState_)
        return;
    auto history = historyManager();
    if (!history || !history->applyingHistoryLevel()) return;
    needProgressForChangingState_ = true;
    ns::NotificationCenter::defaultCenter().post(kVXImageProcessorHardStateStartChangeNotification, this);
}

void VXVexaProcessor::childDidChangeState(const void* child, const ns::Dictionary& info) {
    const std::string type = changeType(info);
    if (type == VXLayerDidChangeSublayersNotification && editedLayer_) {
        // The modified layers may come under a single key or as a list; editing ends if the edited
        // layer is named in either.
        bool concerned = false;
        if (const ns::Value* v = ns::find(info, kVXModifyedLayer)) concerned = v->objectAs<VXIPLayer>() == editedLayer_;
        if (const ns::Value* v = ns::find(info, kVXModifyedLayers))
            if (const ns::Array* a = v->asArray())
                for (const auto& l : *a)
                    if (l.objectAs<VXIPLayer>() == editedLayer_) concerned = true;
        if (concerned) setEditedLayer(nullptr);
    } else if (type == kVXImageLayerPositionDidChange) {
        // The child is only an address here, so it is compared by pointer. A child that is not in
        // the list, such as a nested one, posts nothing.
        const auto it = std::find_if(layers_.begin(), layers_.end(), [&](const auto& l) { return l.get() == child; });
        if (it != layers_.end())
            ns::MainQueue::postNotification(
                kVXImageProcessorFiltersArrangementDidChange, this,
                {{VXSublayersIndexes, ns::Array{ns::Value(uint64_t(it - layers_.begin()))}}});
    }
    // Looks for the key alone, whatever the change type, because mask settings can arrive along
    // with another change.
    if (ns::find(info, kVXLayerMaskSettingsDidChange)) previewsCache().removeAllObjects();
    if (type == VXLayerDidChangeSublayersNotification) doVexaLayersValidation();
    // With notify_ off the bookkeeping above still takes place; only the redraw and the forwarding
    // are held back.
    if (!notify_) return;
    // A continuous change goes straight to the notification queue instead of through
    // setNeedsDisplayWithInfo.
    if (flag(info, kVXParameterContinuousChangeName))
        notificationQueue()->forcePostNotificationWithInfo(info);
    else
        setNeedsDisplayWithInfo(info);
}

// ---- synchronised copies ----

void VXVexaProcessor::observeNotificationsFromImageProcessor(const std::shared_ptr<VXVexaProcessor>& source) {
    if (!source) return;
    auto weak = weakSelf();
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* object = source.get();
    // Kept as a bare address to recognise the source when observing stops. It does not keep the
    // source alive, so it is good for comparison only.
    observedSource_ = object;
    // The blocks hold the copy weakly; the copy owns these observations, and a strong pointer
    // would keep it alive through them.
    syncObservations_.push_back(center.addObserver(kVXImageProcessorLayersListDidChange, object, [weak](const ns::Notification& n) {
        if (auto self = weak.lock()) self->layersListDidChange(n);
    }));
    syncObservations_.push_back(center.addObserver(kVXImageProcessorActiveLayerDidChange, object, [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->activeLayerDidChange();
    }));
    syncObservations_.push_back(
        center.addObserver(kVXImageProcessorImageOrientationDidChange, object, [weak](const ns::Notification&) {
            if (auto self = weak.lock()) self->imageOrientationDidChange();
        }));
    for (const char* name : {kVXImageProcessorLayersArrangementDidChange, kVXImageProcessorFiltersArrangementDidChange})
        syncObservations_.push_back(center.addObserver(name, object, [weak](const ns::Notification& n) {
            if (auto self = weak.lock()) self->layerArrangementDidChange(n);
        }));
}

void VXVexaProcessor::stopObservingNotificationsFromImageProcessor(const std::shared_ptr<VXVexaProcessor>& source) {
    // A call for a processor other than the observed one must leave the subscriptions in place.
    if (!source || source.get() != observedSource_) return;
    for (auto& o : syncObservations_) o.remove();
    syncObservations_.clear();
    observedSource_ = nullptr;
}

void VXVexaProcessor::imageOrientationDidChange() {
    if (auto source = syncProcessor()) setOrientation(source->orientation());
}

void VXVexaProcessor::activeLayerDidChange() {
    // Copies for export switch this off, so that a layer chosen later in the source does not
    // replace their top layer.
    if (!followsActiveLayer_) return;
    auto source = syncProcessor();
    if (!source) {
        VXSLOG("Error: the synchronised copy has no processor to follow");
        invalid_ = true;
        return;
    }
    const auto theirs = source->layers();
    const auto it = std::find(theirs.begin(), theirs.end(), source->activeLayer());
    if (!source->activeLayer() || it == theirs.end()) {
        VXSLOG("Error: Invalid situation.");
        invalid_ = true;
        return;
    }
    // The position carries over, not the object: if the source activates its layer 2, this copy
    // activates its own layers_[2].
    const size_t i = size_t(it - theirs.begin());
    if (i < layers_.size()) {
        setActiveLayer(layers_[i]);
    } else {
        VXSLOG("Error: Invalid index.");
        invalid_ = true;
    }
}

void VXVexaProcessor::layersListDidChange(const ns::Notification& notification) {
    bool ok = true;
    auto source = syncProcessor();
    bool added = false, removed = false;
    const auto addedIndexes = indexesOf(notification.userInfo, kVXImageProcessorAddedLayersIndexes, added);
    const auto removedIndexes = indexesOf(notification.userInfo, kVXRemovedLayersIndexes, removed);
    if (!source) {
        VXSLOG("Error: the synchronised copy has no processor to follow");
        ok = false;
    } else if (added) {
        const auto theirs = source->layers();
        for (size_t i : addedIndexes) {
            if (i >= theirs.size()) {
                VXSLOG("Error: Invalid index.");
                ok = false;
                break;
            }
            // Adjustment layers are the only kind mirrored. An image layer ends the loop and makes
            // the copy invalid; mirrors added before it stay.
            if (!theirs[i]->isAdjustmentLayer()) {
                VXSLOG("Error: Should be adjustment layer.");
                ok = false;
                break;
            }
            auto mirror = VXIPLayerFactory::layerWithClassOfLayer(*theirs[i]);
            ok = mirror && mirror->syncWithLayer(theirs[i]);
            if (mirror) addLayer(mirror);
            if (!ok) break;
        }
    } else if (removed) {
        // The layers are collected before the first one goes, because each removal shifts the
        // later indexes: after removing 1, the old 2 would sit at 1. It also means that one bad
        // index leaves the whole list untouched.
        std::vector<std::shared_ptr<VXIPLayer>> doomed;
        for (size_t i : removedIndexes) {
            if (i >= layers_.size()) {
                VXSLOG("Error: Invalid index.");
                ok = false;
                break;
            }
            doomed.push_back(layers_[i]);
        }
        if (ok)
            for (const auto& layer : doomed) removeLayer(layer);
    } else {
        // A list change naming neither added nor removed layers gives nothing to repeat, so the
        // copy can no longer be known to match.
        ok = false;
    }
    if (!ok) invalid_ = true;
}

void VXVexaProcessor::layerArrangementDidChange(const ns::Notification& notification) {
    auto source = syncProcessor();
    // Moves are not repeated: a new arrangement in the source breaks the match by position, so the
    // copy is given up.
    if (source && notification.object == source.get()) invalid_ = true;
}

void VXVexaProcessor::updateCropRect(ns::Rect rect) {
    const ns::Size canvas = canvasSize();
    const auto r = vexa::rectRoiFromCGRect({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height},
                                           {canvas.width, canvas.height});
    // The block shares ownership of the library processor, so it can still run after this object
    // has gone. The rectangle is converted beforehand, with the canvas size at the time of the
    // call.
    auto lib = cppProcessor_;
    performOnImageProcessingQueue([lib, r] { lib->setCropRect(vexa::Rect(int(r.x), int(r.y), int(r.width), int(r.height))); },
                                  false);
}
