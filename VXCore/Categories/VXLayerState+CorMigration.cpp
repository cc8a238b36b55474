/*
 * Converts a layer state from an older nesting, with lens correction inside the first sub-state
 * and the filters inside the second, to the layout the layers use now. The old shape is recognised
 * purely by structure and identifier. The old lens settings are loaded into a temporary adjustment
 * layer and applied from there to a develop layer, while the filter states are carried over as
 * they are. The kind of target layer decides whether the state is replaced or rebuilt in place.
 */
#include "VXCore/Categories/VXLayerState+CorMigration.h"

#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"
#include "VXCore/Model/Entities/VXLayerState.h"

namespace VXLayerStateCorMigration {

namespace {
constexpr std::size_t kOldFiltersCount = 14;
}

// Looks two levels down, at the first child of the first child, and checks for null at both.
std::shared_ptr<VXLayerState> lensCorrectionSubState(const VXLayerState& state) {
    const auto& subs = state.subLayersStates();
    if (subs.empty() || !subs.front()) return nullptr;
    const auto& inner = subs.front()->subLayersStates();
    if (inner.empty() || !inner.front()) return nullptr;
    return inner.front()->layerIdentifier() == std::optional<std::string>("LensCorrectionAdjustmentLayer") ? inner.front()
                                                                                                           : nullptr;
}

// Demands exactly two children, the second with 14 of its own; any other count is taken as not
// being the old layout.
std::shared_ptr<VXLayerState> filtersSubState(const VXLayerState& state) {
    const auto& subs = state.subLayersStates();
    if (subs.size() != 2 || !subs[1] || subs[1]->subLayersStates().size() != kOldFiltersCount) return nullptr;
    return subs[1];
}

// The layer made here only carries the old settings to applyParamsFromLayer and is never attached
// to anything.
std::shared_ptr<VXIPLayer> oldStyleLensCorrectionLayer(const VXLayerState& state) {
    const auto lens = lensCorrectionSubState(state);
    if (!lens) return nullptr;
    auto layer = VXIPLayerFactory::layerWithLayerType(VXIPLayerFactory::Adjustment);
    if (layer) layer->setState(lens);
    return layer;
}

std::shared_ptr<VXIPLayer> createNewStyleLensCorrectionLayerForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    return VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(kVXDevelopAdjustmentLayerIdentifier,
                                                                                         layer);
}

// True means the layer has been given its new state. Null arguments, another kind of processor, an
// unrecognised layout or another layer type give false.
bool migrateForLayer(const std::shared_ptr<VXLayerState>& state, const std::shared_ptr<VXIPLayer>& layer) {
    if (!state || !layer) return false;
    if (!std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(VXIPLayerAdditional::currentProcessor(*layer))) return false;
    // Recognised before anything is made, so that a state of the current layout costs nothing.
    const auto filters = filtersSubState(*state);
    if (!filters || !lensCorrectionSubState(*state)) return false;
    const auto old = oldStyleLensCorrectionLayer(*state);
    if (!old) return false;

    if (dynamic_cast<VXIPLayerFirst*>(layer.get())) {
        // This layer type already has its develop layer, so the settings go there and the filter
        // sub-state alone becomes the layer's state.
        if (const auto develop = layer->developLayer()) develop->applyParamsFromLayer(old);
        layer->setState(filters);
        return true;
    }
    if (dynamic_cast<VXIPImageLayer*>(layer.get())) {
        const auto develop = createNewStyleLensCorrectionLayerForLayer(layer);
        // Leaves before the caller's state is touched, so a failure here changes nothing in it.
        if (!develop) return false;
        develop->applyParamsFromLayer(old);
        // Copied by value, so the list does not depend on the sub-states that clear() drops below.
        const auto filterStates = filters->subLayersStates();
        auto& subs = state->subLayersStates();
        subs.clear();
        // Taken after the settings were applied. The develop state must come first, followed by
        // the 14 filter states, 15 in all.
        subs.push_back(VXLayerState::initWithLayer(*develop));
        subs.insert(subs.end(), filterStates.begin(), filterStates.end());
        layer->setState(state);
        return true;
    }
    return false;
}

}  // namespace VXLayerStateCorMigration
