/*
 * Keeps the ordered list layers_ and the flat layer list of the library behind cppProcessor_ in
 * step while layers are added, moved, duplicated, removed and merged. layers_ changes at once on
 * the calling thread, while the library is changed later by blocks on the image processing queue,
 * so it can lag behind. addLayer and removeLayer rely on doVexaLayersValidation to rebuild the
 * part of the library list that differs; a move is passed on as one library call. Listeners hear
 * of changes through main queue notifications, which duplicateLayer holds back through notify_
 * until its copy is complete.
 */
#include <algorithm>
#include <regex>
#include <set>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/NSArray+VXAdditions.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

const char* const kVXImageProcessorLayersListDidChange = "kVXImageProcessorLayersListDidChange";
const char* const kVXImageProcessorLayersArrangementDidChange = "kVXImageProcessorLayersArrangementDidChange";
const char* const kVXImageProcessorAddedLayersIndexes = "kVXImageProcessorAddedLayersIndexes";
const char* const kVXRemovedLayersIndexes = "kVXRemovedLayersIndexes";

namespace {

ns::Value indexSetValue(std::size_t index) { return ns::Array{ns::Value(uint64_t(index))}; }


// The leading number of a text as a default number formatter reads a whole text: all of it or
// nothing.
int64_t numberOf(const std::string& text) {
    if (text.empty()) return 0;
    size_t used = 0;
    try {
        const long long value = std::stoll(text, &used);
        // Trailing characters void the number: "12b" stops after 2 of 3 characters and gives 0,
        // whereas "12" gives 12.
        return used == text.size() ? int64_t(value) : 0;
    } catch (...) {
        // stoll throws both when there are no digits and when the value overflows, so either kind
        // of suffix counts as 0 instead of breaking the naming.
        return 0;
    }
}

}  // namespace

// ---- naming and limits ----

std::string VXVexaProcessor::incrementedLayerName(const std::string& base, uint64_t startIndex) const {
    const std::string prefix = base + " ";
    // Starts one below startIndex so that, with no matching layer, the result carries startIndex
    // itself. Otherwise the highest number found wins and gaps are not filled: with suffixes 2 and
    // 5 and startIndex 1 the new name ends in 6. A suffix that is not a plain number reads as 0
    // and changes nothing.
    int64_t n = int64_t(startIndex) - 1;
    for (const auto& layer : layers_) {
        const std::string name = layer->name();
        if (name.rfind(prefix, 0) != 0) continue;
        n = std::max(n, numberOf(name.substr(prefix.size())));
    }
    return prefix + std::to_string(uint64_t(n + 1));
}

std::string VXVexaProcessor::layerNameWithNumber(uint64_t number) const {
    return vxLocalized("Adjustment Layer") + " " + std::to_string(number);
}

// Settings held by this processor take precedence over the shared ones. addLayer does not consult
// this limit, so callers have to ask before they add.
bool VXVexaProcessor::canAddNewLayers() const {
    const VXLayerSettingsProtocol& settings = layerSettings_ ? *layerSettings_ : VXLayerSettings::settings();
    return layers_.size() < settings.maxLayersCount();
}

bool VXVexaProcessor::canAddNewFilters() const {
    const VXLayerSettingsProtocol& settings = layerSettings_ ? *layerSettings_ : VXLayerSettings::settings();
    // Filters are counted as sublayers of the active layer; with no active layer the count is 0.
    const size_t filters = activeLayer_ ? activeLayer_->subLayers().size() : 0;
    return filters < settings.maxFiltersCount();
}

// ---- insertion, creation ----

std::shared_ptr<VXIPLayer> VXVexaProcessor::createLayerAtIndex(std::size_t index, uint64_t type) {
    auto layer = VXIPLayerFactory::layerWithLayerType(type);
    if (!layer) return nullptr;
    // The name is worked out while the layer is still outside layers_, so only existing layers
    // influence its number. It must also be set before the history entry, which quotes it.
    layer->setName(incrementedLayerName(vxLocalized("Adjustment Layer"), 1));
    if (auto history = historyManager()) history->registerHistoryWithActionName("New Adjustment Layer: " + layer->name());
    addLayer(layer, index);
    return layer;
}

void VXVexaProcessor::addLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index) {
    // An index equal to the size appends; a larger one, or a null layer, leaves the list
    // untouched.
    if (!layer || index > layers_.size()) return;
    layer->setProcessor(cppProcessor_);
    layer->setParent(std::static_pointer_cast<VXParentLayerProtocol>(shared_from_this()));
    layers_.insert(layers_.begin() + std::ptrdiff_t(index), layer);
    layer->setCropDescription(cropDescription_);
    if (auto subs = layer->subLayers(); !subs.empty()) layer->setLayers(subs);
    doVexaLayersValidation();
    // duplicateLayer switches notify_ off around this call and sends the same pair of messages
    // itself once the copy is finished.
    if (notify_) {
        setNeedsDisplayWithInfo(VXChangeInfo(kVXImageProcessorLayersListDidChange));
        ns::MainQueue::postNotification(kVXImageProcessorLayersListDidChange, this,
                                                    {{kVXImageProcessorAddedLayersIndexes, indexSetValue(index)}});
    }
}

// ---- validation ----

void VXVexaProcessor::doVexaLayersValidation() {
    // Takes the expected order from layers_ on the calling thread, then compares and repairs the
    // library list on the queue. The block works on that copy, so later edits to layers_ do not
    // disturb it; each such edit needs its own validation.
    if (!initialLayer_) return;
    std::vector<std::shared_ptr<VXIPLayer>> expected;
    auto append = [&](const std::shared_ptr<VXIPLayer>& layer) {
        for (const auto& l : layer->vexaWaySublayers()) expected.push_back(l);
    };
    // An initial layer that is not part of layers_ still has to be in the library, and it goes in
    // front of the others.
    if (std::find(layers_.begin(), layers_.end(), initialLayer_) == layers_.end()) append(initialLayer_);
    for (const auto& layer : layers_) append(layer);
    auto weak = weakSelf();
    imageProcessingQueue()->addOperationWithBlock([weak, expected] {
        auto self = weak.lock();
        if (!self || !self->cppProcessor_) return;
        auto& lib = *self->cppProcessor_;
        const size_t n = lib.getLayersCount();
        // Finds the longest common start of both lists, drops the library's layers after it and
        // appends the expected rest. With the library at A, X, C and A, B, C expected, k stops at
        // 1, X and C are removed, then B and C are added. Layers before k are left untouched.
        const size_t common = std::min(n, expected.size());
        size_t k = 0;
        while (k < common && lib.layerAtIndex(k) == expected[k]->cppLayer()) ++k;
        // Both tests are needed: k == n alone also holds when the library list is merely a shorter
        // start of the expected one, and then the missing layers must still be added.
        if (k == n && n >= expected.size()) return;
        while (lib.getLayersCount() > k) lib.removeLayer(lib.layerAtIndex(k));
        for (size_t i = k; i < expected.size(); ++i) {
            auto cpp = expected[i]->cppLayer();
            // An expected layer may have no library object yet. The rebuild stops here, with the
            // layers before it already in place, and a later run picks up from that matching
            // start.
            if (!cpp) {
                VXSLOG("VEXA LAYERS VALIDATION FAILED");
                ns::MainQueue::async([weak] {
                    if (auto p = weak.lock()) p->scheduleVexaLayersValidation();
                }, ns::MainQueue::RunInline);
                return;
            }
            lib.addLayer(cpp, lib.getLayersCount());
        }
    });
}

void VXVexaProcessor::scheduleVexaLayersValidation() {
    auto& loop = ns::RunLoop::main();
    ++validationRetries_;
    // Replacing the pending run means that a burst of failures leads to one validation, not one
    // for each failure.
    if (pendingValidation_) loop.cancelPerform(pendingValidation_);
    auto weak = weakSelf();
    pendingValidation_ = loop.perform(
        [weak] {
            if (auto self = weak.lock()) {
                // Cleared before validating, so that a newly scheduled run does not try to cancel
                // this one, which has already fired.
                self->pendingValidation_ = 0;
                self->doVexaLayersValidation();
            }
        },
        0.2);
}

// ---- moving, duplicating, removing ----

void VXVexaProcessor::moveLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index) {
    if (!VXArrayAdditions::canMoveObject(layers_, layer, index)) return;
    // Has to be read before the move, since afterwards layers_[index] is the moved layer itself.
    const auto target = layers_[index];
    // The history shows positions counted from 1, so index 2 is recorded as "3".
    if (auto history = historyManager())
        history->registerHistoryWithActionName(layer->name() + ": Moved To Position", ns::Value(std::to_string(index + 1)));
    VXArrayAdditions::moveObject(layers_, layer, index);
    auto lib = cppProcessor_;
    auto moved = layer->cppLayer();
    auto onto = target->cppLayer();
    imageProcessingQueue()->addOperationWithBlock([lib, moved, onto] {
        if (!moved || !onto) return;
        // The place is looked up through the target layer, because indexes in layers_ and in the
        // library differ: the library may hold the initial layer in front, and one layer may
        // contribute several entries.
        const int to = lib->layerIndex(onto);
        // A layer the library does not hold has no place to go to.
        if (to < 0 || lib->layerIndex(moved) < 0) return;
        lib->moveLayer(moved, size_t(to));
    });
    validateActiveLayerAndSkipStateDidChangeNotification(false);
    ns::MainQueue::postNotification(kVXImageProcessorLayersArrangementDidChange, this);
    setNeedsDisplay();
}

bool VXVexaProcessor::canDuplicateLayer(const std::shared_ptr<VXIPLayer>& layer) const {
    return layer && std::find(layers_.begin(), layers_.end(), layer) != layers_.end();
}

void VXVexaProcessor::duplicateLayer(const std::shared_ptr<VXIPLayer>& source) {
    if (!canDuplicateLayer(source) || !source->cppLayer()) return;
    if (source->hasMask())
        if (auto mask = std::dynamic_pointer_cast<VXLayerMask>(source->mask())) mask->saveMaskForce(true);
    if (auto history = historyManager()) history->registerHistoryWithActionName(source->name() + ": Duplicated");
    std::shared_ptr<vexa::BaseLayer> copy;
    // The block writes to a local by reference and the result is tested right after, so the call
    // must wait for the queue; that is what the final true is for.
    performOnImageProcessingQueue([&] { copy = source->cppLayer()->copy(); }, true);
    if (!copy) return;
    auto duplicate = VXIPLayerFactory::layerWithCppLayer(copy, source->parent(), cppProcessor_);
    if (!duplicate) return;
    duplicate->setName(source->name());
    // Remembers the copy's transform before addLayer hands it a processor, a parent and the crop
    // description. Mode and custom transform are put back afterwards, while the other transform
    // settings stay as adding left them.
    vexa::ImageTransformSettings kept;
    performOnImageProcessingQueue([&] { kept = copy->transformSettings(); }, true);
    // Silences addLayer so that listeners are told once, after the name and parameters are final.
    // The early exits lie above this line; a return added before setNotify(true) would leave the
    // processor silent.
    setNotify(false);
    const size_t i = size_t(std::find(layers_.begin(), layers_.end(), source) - layers_.begin());
    addLayer(duplicate, i + 1);
    performOnImageProcessingQueue(
        [&] {
            auto settings = copy->transformSettings();
            settings.mode = kept.mode;
            settings.customTransform = kept.customTransform;
            copy->setTransform(settings);
        },
        true);
    duplicate->copyParamsFromLayer(source, source, false);
    duplicate->updateNameWithPrefix(vxLocalized("Copy of"));
    setNotify(true);
    setNeedsDisplayWithInfo(VXChangeInfo(kVXImageProcessorLayersListDidChange));
    ns::MainQueue::postNotification(kVXImageProcessorLayersListDidChange, this,
                                                {{kVXImageProcessorAddedLayersIndexes, indexSetValue(i + 1)}});
    setActiveLayer(duplicate);
}

bool VXVexaProcessor::canRemoveLayer(const std::shared_ptr<VXIPLayer>& layer) const {
    // The last remaining layer cannot be removed, so removeLayer never empties the list.
    return canDuplicateLayer(layer) && layers_.size() > 1;
}

void VXVexaProcessor::removeLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (!canRemoveLayer(layer)) return;
    if (auto history = historyManager()) history->registerHistoryWithActionName(layer->name() + ": Deleted");
    const size_t r = size_t(std::find(layers_.begin(), layers_.end(), layer) - layers_.begin());
    std::optional<size_t> nextActive;
    // This is an index into the list after the erase. Removing the active layer at 3 selects 2,
    // the one before it; removing it at 0 selects 0, the layer that moves into its place.
    if (layer == activeLayer_) nextActive = r == 0 ? 0 : r - 1;
    if (layer == editedLayer_) setEditedLayer(nullptr);
    layers_.erase(layers_.begin() + std::ptrdiff_t(r));
    doVexaLayersValidation();
    if (nextActive && *nextActive < layers_.size()) setActiveLayer(layers_[*nextActive]);
    if (notify_) {
        setNeedsDisplayWithInfo(VXChangeInfo(kVXImageProcessorLayersListDidChange));
        // The index sent is the position the layer had before it was removed.
        ns::MainQueue::postNotification(kVXImageProcessorLayersListDidChange, this,
                                                    {{kVXRemovedLayersIndexes, indexSetValue(r)}});
    }
}

void VXVexaProcessor::removeLastLayer() {
    if (!layers_.empty()) removeLayer(layers_.back());
}

// Skips what removeLayer does: even the only layer goes, and there is no history entry,
// validation, notification or change of active layer. A caller that needs those has to see to
// them.
void VXVexaProcessor::forceRemoveLastLayer() {
    if (!layers_.empty()) layers_.pop_back();
}

// ---- merging ----

void VXVexaProcessor::mergeLayersWithIndexes(const std::vector<std::size_t>& indexes, uint64_t leaveState,
                                             std::function<void(std::shared_ptr<VXIPLayer>)> completion) {
    // The set drops duplicates and sorts, and indexes past the end are ignored: 4, 2, 2, 9 with
    // six layers becomes 2 and 4.
    std::set<size_t> chosen;
    for (size_t i : indexes)
        if (i < layers_.size()) chosen.insert(i);
    if (chosen.empty()) return;
    const bool shownMask = showMask_;
    setShowMask(false);
    std::set<size_t> switchedOff;
    // Enabled layers lying between the chosen ones are switched off so they stay out of the merged
    // picture. For 2 and 4 the loop visits 4, 3, 2 and can switch off only 3. The set records just
    // those it changed, so layers that were already off are not turned on later.
    for (size_t i = *chosen.rbegin() + 1; i-- > *chosen.begin();) {
        if (!chosen.count(i) && layers_[i]->isEnabled()) {
            layers_[i]->setEnabled(false);
            switchedOff.insert(i);
        }
    }
    const ns::Size size = imageSize();
    auto weak = weakSelf();
    processFullSizeImageWithColorspace(
        0, size, 16, false, true, true, false, true,
        [weak, chosen, switchedOff, leaveState, completion, shownMask](auto preview, auto, auto, auto, ns::Size, ns::Rect) {
            auto self = weak.lock();
            if (!self) return;
            const size_t high = *chosen.rbegin(), low = *chosen.begin();
            // The indexes refer to this copy, which keeps its order while the loop below erases
            // from layers_.
            const auto snapshot = self->layers_;
            // Strips a leading "Layer ", so that merging up to "Layer 3" gives a name ending in
            // "3", not "Layer 3".
            const std::string base = std::regex_replace(snapshot[high]->name(), std::regex("^Layer "), "");
            // Kept as a pointer because removals shift its index. Null means the highest chosen
            // layer is last in the list, and the result is then appended.
            const auto above = high + 1 < snapshot.size() ? snapshot[high + 1] : nullptr;
            // Done before the image is checked, so that a failed merge also gets its layers back.
            for (size_t i : switchedOff) snapshot[i]->setEnabled(true);
            auto image = std::dynamic_pointer_cast<VXIPImage>(preview);
            if (!image || !image->imageData()) {
                // Without an image nothing replaces the chosen layers: they all stay.
                VXSLOG("ALARM!!! !proccessedImage");
                if (completion) completion(nullptr);
                self->setShowMask(shownMask);
                return;
            }
            for (size_t i = high + 1; i-- > low;) {
                const auto& x = snapshot[i];
                if (switchedOff.count(i) || x == self->initialLayer_) continue;
                bool remove;
                // State 2 keeps the whole range, 1 removes chosen layers that are enabled, and 0
                // removes the chosen ones. Other values, 3 among them, clear the range, including
                // unchosen layers that were already off. With 2 and 4 chosen and 3 already off,
                // state 0 keeps 3 while state 3 removes it.
                switch (leaveState) {
                    case 2: remove = false; break;
                    case 1: remove = chosen.count(i) && x->isEnabled(); break;
                    case 0: remove = chosen.count(i) > 0; break;
                    default: remove = true; break;
                }
                if (!remove) continue;
                self->doVexaLayersValidation();
                auto& list = self->layers_;
                list.erase(std::remove(list.begin(), list.end(), x), list.end());
                if (self->activeLayer_ == x) self->activeLayer_.reset();
                if (self->editedLayer_ == x) self->setEditedLayer(nullptr);
            }
            auto merged = VXIPLayerFactory::layerWithImageData(image->imageData());
            if (merged) {
                if (leaveState == 2)
                    merged->setName(vxLocalized("Stamped Layer"));
                else if (leaveState == 3)
                    merged->setName(vxLocalized("Rasterize Layer ") + base);
                else
                    merged->setName(vxLocalized("Merged Layer ") + base);
                const auto& list = self->layers_;
                // The result goes directly before the remembered neighbour. With six layers, 2 and
                // 4 chosen and state 0, the list shrinks to 0, 1, 3, 5 and the merged layer lands
                // at index 3, before 5.
                const auto at = above ? std::find(list.begin(), list.end(), above) : list.end();
                self->addLayer(merged, size_t(at - list.begin()));
                if (self->hasCrop()) merged->setTextureScaleMode(1, true, leaveState != 2);
                self->setActiveLayer(merged);
                ns::MainQueue::postNotification(kVXImageProcessorLayersListDidChange, self.get());
            }
            if (completion) completion(merged);
            self->setShowMask(shownMask);
        });
}

std::shared_ptr<VXIPLayer> VXVexaProcessor::getLastTextureLayer() const {
    if (!activeLayer_) return nullptr;
    const auto it = std::find(layers_.begin(), layers_.end(), activeLayer_);
    if (it == layers_.end()) return initialLayer_;
    // Searches from the active layer, itself included, towards index 0: from 3 it tries 3, 2, 1,
    // 0. Adjustment layers and disabled layers are passed over, and the initial layer is the
    // fallback.
    for (auto i = size_t(it - layers_.begin()) + 1; i-- > 0;)
        if (!layers_[i]->isAdjustmentLayer() && layers_[i]->isEnabled()) return layers_[i];
    return initialLayer_;
}
