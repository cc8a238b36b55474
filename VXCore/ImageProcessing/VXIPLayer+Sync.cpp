/*
 * Makes one layer tree follow another. syncWithLayer pairs sublayers and effects by position,
 * copies the source's current settings and registers for its notifications; from then on each
 * change is read from the source and applied here. Changes to the source's sublayer list go
 * through layerDidChangeSublayers, which removes or creates matching sublayers and syncs the new
 * ones in turn. The link is the weak syncLayer_, and syncObservations_ holds the registrations
 * keyed by the source's address, so both must change together.
 */
#include <algorithm>
#include <set>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

const char* const kVXLayerDidChangeLensCorrectionSettingsNotification = "kVXLayerDidChangeLensCorrectionSettingsNotification";

namespace {

std::shared_ptr<VXIPLayer> catalogueLayerFor(const std::string& identifier, const std::shared_ptr<VXIPLayer>& superlayer) {
    return VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(identifier, superlayer);
}

// Returns the indexes ascending and without repeats, so 3, 1, 3 becomes 1, 3. A missing key gives
// an empty list and the caller's loop does nothing. Adding relies on the ascending order.
std::vector<int64_t> indexesOf(const ns::Dictionary& info, const char* key) {
    std::vector<int64_t> out;
    if (const auto* v = ns::find(info, key); v && v->asArray())
        for (const auto& i : *v->asArray()) out.push_back(i.integerValue());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

// Succeeds only when both trees have the same shape: equal numbers of sublayers and effects at
// each level. This layer links itself last, after its sublayers and effects have agreed. A null
// source gives false; a source already followed gives true without another comparison.
bool VXIPLayer::syncWithLayer(const std::shared_ptr<VXIPLayer>& source) {
    if (!source) return false;
    if (source == syncLayer_.lock()) return true;
    const Layers mine = subLayers();
    const Layers theirs = source->subLayers();
    if (mine.size() != theirs.size()) return false;
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (!mine[i] || !mine[i]->syncWithLayer(theirs[i])) return false;
    // A missing effect list counts as zero effects, so it matches an empty one.
    const std::size_t myEffects = effects_ ? effects_->size() : 0;
    const std::size_t theirEffects = source->effects() ? source->effects()->size() : 0;
    if (myEffects != theirEffects) return false;
    for (std::size_t i = 0; i < myEffects; ++i)
        if (!(*effects_)[i] || !(*effects_)[i]->syncWithEffect((*source->effects())[i])) return false;

    // The old registrations must go before the link changes: the callbacks look at syncLayer_, so
    // a sublayer change in the old source would otherwise be applied with its indexes to the new
    // one.
    if (const auto old = syncLayer_.lock()) stopObservingNotificationsFromLayer(old);
    syncLayer_ = source;
    observeNotificationsFromLayer(source);
    // Notifications tell only of later changes, so the present values are copied once here.
    setAffineTransform(source->affineTransform());
    setEnabled(source->isEnabled());
    setActive(source->isActive());
    setBlendMode(source->blendMode());
    setAmount(source->amount());
    setEffectsAmount(source->effectsAmount());
    setLensCorrectionSettings(source->lensCorrectionSettings());
    return true;
}

// Compares pointers, not contents: a different object with equal settings still posts. The early
// return also ends the exchange if two layers follow each other.
void VXIPLayer::setLensCorrectionSettings(std::shared_ptr<VXLensCorrectionSettingsProtocol> settings) {
    if (settings == lensCorrectionSettings_) return;
    lensCorrectionSettings_ = std::move(settings);
    // Observers register under the address of a VXIPLayer, so the object posted must be that same
    // pointer type for the addresses to match.
    ns::NotificationCenter::defaultCenter().post(kVXLayerDidChangeLensCorrectionSettingsNotification,
                                                 static_cast<const VXIPLayer*>(this));
}

void VXIPLayer::observeNotificationsFromLayer(const std::shared_ptr<VXIPLayer>& source) {
    if (!source) return;
    const void* object = source.get();
    auto& center = ns::NotificationCenter::defaultCenter();
    // The callbacks hold the layer weakly, so a registration does not keep it alive, and one that
    // fires after the layer is gone does nothing.
    const std::weak_ptr<VXIPLayer> weakSelf = weak_from_this();
    // Values are read from the source when the callback runs, not taken from the notification.
    const auto follow = [&](const char* name, std::function<void(VXIPLayer&, VXIPLayer&)> apply) {
        syncObservations_.emplace_back(object, center.addObserver(name, object, [weakSelf, apply](const ns::Notification&) {
            const auto self = weakSelf.lock();
            const auto from = self ? self->syncLayer_.lock() : nullptr;
            if (self && from) apply(*self, *from);
        }));
    };
    follow(kVXLayerDidChangeTransformNotification,
           [](VXIPLayer& self, VXIPLayer& from) { self.setAffineTransform(from.affineTransform()); });
    follow(kVXImageLayerEnableStateDidChange, [](VXIPLayer& self, VXIPLayer& from) {
        self.setEnabled(from.isEnabled());
        self.setActive(from.isActive());
    });
    follow(kVXImageLayerBlendModeDidChange, [](VXIPLayer& self, VXIPLayer& from) { self.setBlendMode(from.blendMode()); });
    follow(kVXImageLayerAmountDidChange, [](VXIPLayer& self, VXIPLayer& from) { self.setAmount(from.amount()); });
    follow(kVXImageLayerEffectsAmountDidChange,
           [](VXIPLayer& self, VXIPLayer& from) { self.setEffectsAmount(from.effectsAmount()); });
    // No mask is copied; this layer is only told that its mask changed.
    follow(kVXLayerMaskDidChangeNotification, [](VXIPLayer& self, VXIPLayer&) { self.markMaskDidChange(); });
    follow(kVXLayerDidChangeLensCorrectionSettingsNotification,
           [](VXIPLayer& self, VXIPLayer& from) { self.setLensCorrectionSettings(from.lensCorrectionSettings()); });
    // This callback needs the notification itself, because the changed indexes travel in its
    // userInfo.
    syncObservations_.emplace_back(
        object, center.addObserver(VXLayerDidChangeSublayersNotification, object, [weakSelf](const ns::Notification& n) {
            if (const auto self = weakSelf.lock()) self->layerDidChangeSublayers(n);
        }));
}

void VXIPLayer::stopObservingNotificationsFromLayer(const std::shared_ptr<VXIPLayer>& source) {
    if (!source) return;
    const void* object = source.get();
    std::erase_if(syncObservations_, [object](const auto& entry) { return entry.first == object; });
}

void VXIPLayer::layerDidChangeSublayers(const ns::Notification& notification) {
    const auto source = syncLayer_.lock();
    if (!source) return;
    const ns::Dictionary& info = notification.userInfo;
    const auto* remove = ns::find(info, kVXSublayerRemoveKey);
    if (remove && remove->boolValue()) {
        // All indexes are resolved against one snapshot before anything is removed. For layers A,
        // B, C, D and indexes 1 and 2 this gives B and C; removing by index one at a time would
        // take B and then D. It also means that a bad index leaves the list untouched.
        const Layers mine = subLayers();
        Layers collected;
        for (const int64_t index : indexesOf(info, VXSublayersIndexes)) {
            if (index < 0 || std::size_t(index) >= mine.size()) {
                VXSLOG("Error: Invalid index.");
                VXSLOG("Error: Could not sync layers removing.");
                childInvalidated(this);
                return;
            }
            collected.push_back(mine[std::size_t(index)]);
        }
        for (const auto& layer : collected) {
            removeLayer(layer);
            // A removed layer may still be held elsewhere, so its link is cut here; otherwise it
            // would go on following its source.
            if (const auto followed = layer->syncLayer_.lock()) {
                layer->stopObservingNotificationsFromLayer(followed);
                layer->syncLayer_.reset();
            }
        }
        return;
    }

    const auto fail = [this] {
        VXSLOG("Error: Could not sync layers adding");
        childInvalidated(this);
    };
    // Holds the source layers already followed by a sublayer here, so that none gets a second
    // follower. Each existing sublayer must be synced before anything is added.
    std::set<const VXIPLayer*> sources;
    for (const auto& sub : subLayers()) {
        const auto followed = sub ? sub->syncLayer_.lock() : nullptr;
        if (!followed) {
            VXSLOG("Error: %s should be synced", sub ? sub->name().c_str() : "(null)");
            return fail();
        }
        sources.insert(followed.get());
    }
    // Ascending order makes each index valid when it is used. If X, Y became X, N, Y, M, the
    // indexes are 1 and 3: N goes in at 1, which makes 3 the end of the list for M.
    for (const int64_t index : indexesOf(info, VXAddedSublayersIndexes)) {
        const Layers theirs = source->subLayers();
        if (index < 0 || std::size_t(index) >= theirs.size()) {
            VXSLOG("Error: Invalid index");
            return fail();
        }
        const auto added = theirs[std::size_t(index)];
        const auto parentLayer = std::dynamic_pointer_cast<VXLayerProtocol>(added ? added->parent() : nullptr);
        if (!parentLayer) {
            VXSLOG("Error: Added layer should have parent layer.");
            return fail();
        }
        if (sources.count(added.get())) {
            VXSLOG("Error: %s already has sublayer synced with %s", name_.c_str(), added->name().c_str());
            return fail();
        }
        // The added layer must hang under an image processor.
        std::shared_ptr<VXParentLayerProtocol> walk = added->parent();
        bool underProcessor = false;
        while (walk) {
            if (std::dynamic_pointer_cast<VXImageProcessorProtocol>(walk)) {
                underProcessor = true;
                break;
            }
            // A parent that is not a layer has no further parent to ask, so the climb ends there
            // and the added layer is refused.
            const auto asLayer = std::dynamic_pointer_cast<VXLayerProtocol>(walk);
            walk = asLayer ? asLayer->parent() : nullptr;
        }
        if (!underProcessor) {
            VXSLOG("Error: Unexpected parent");
            return fail();
        }
        const auto made = catalogueLayerFor(added->identifier(), std::static_pointer_cast<VXIPLayer>(shared_from_this()));
        if (!made) {
            VXSLOG("Error: Could not create adjustment layer with identifier %s", added->identifier().c_str());
            return fail();
        }
        insertLayer(made, std::size_t(index));
        // Syncing creates no sublayers or effects, so the newly made layer must already have the
        // same shape as the added one.
        if (!made->syncWithLayer(added)) return fail();
        sources.insert(added.get());
    }
}
