/*
 * Gives the document's first layer its develop layer and camera record, both borrowed through the
 * current processor's initial layer and looked up afresh on each call. Nothing borrowed is stored
 * here, so a reset made through this layer changes the initial layer's develop effects.
 */
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPLayerFirst.h"

#include <vexa/layers/AdjustmentLayer.h>

#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Categories/VXLayerState+CorMigration.h"
#include "VXCore/Model/Entities/VXLayerState.h"

std::shared_ptr<VXIPLayerFirst> VXIPLayerFirst::initWithDefaultSettings() {
    auto layer = make<VXIPLayerFirst>(std::make_shared<vexa::AdjustmentLayer>());
    layer->cppLayer()->setTag("2");
    return layer;
}

std::shared_ptr<VXIPLayer> VXIPLayerFirst::developLayer() {
    const auto processor = VXIPLayerAdditional::currentProcessor(*this);
    const auto initial = processor ? processor->initialLayer() : nullptr;
    // Without the comparison with this, a processor whose initial layer is this very object would
    // make the call recurse without end.
    return initial && initial.get() != this ? initial->developLayer() : nullptr;
}

std::optional<VXExifInfo> VXIPLayerFirst::exifInfo() const {
    const auto processor = VXIPLayerAdditional::currentProcessor(*this);
    const auto initial = processor ? processor->initialLayer() : nullptr;
    if (!initial || initial.get() == this) return std::nullopt;
    const auto* withLens = dynamic_cast<const VXLayerWithLensProtocol*>(initial.get());
    return withLens ? withLens->exifInfo() : std::nullopt;
}

VXIPLayer::Layers VXIPLayerFirst::visibleLayers() {
    Layers out;
    if (const auto develop = developLayer()) out.push_back(develop);
    const Layers own = VXIPLayer::visibleLayers();
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

void VXIPLayerFirst::resetAdjustmentLayers() {
    VXIPLayer::resetAdjustmentLayers();
    // The develop layer is borrowed, so its effects are reset by a separate step.
    if (const auto develop = developLayer()) develop->resetEffects();
}

void VXIPLayerFirst::setState(const std::shared_ptr<VXLayerStateModelProtocol>& state) {
    // A true result means the migration has already applied the state, so applying it again below
    // is skipped. States of another type go straight to the base class.
    if (const auto layerState = std::dynamic_pointer_cast<VXLayerState>(state))
        if (VXLayerStateCorMigration::migrateForLayer(layerState, std::static_pointer_cast<VXIPLayer>(shared_from_this())))
            return;
    VXIPLayer::setState(state);
}
