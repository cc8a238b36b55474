/*
 * Implements the layer that holds a picture, together with the develop layer kept at the front of
 * its sublayers. The shooting data is read once and cached until update(), and it decides both
 * whether the picture counts as raw and which camera profile the develop layer gets.
 * developLayer() creates that layer on first demand, and the methods that change the sublayers
 * treat it apart: they copy into it, or reset and hide it, where other layers are added and
 * removed.
 */
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"

#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>

#include <algorithm>
#include <optional>

#include "VXCore/ImageProcessing/VXDCPHelper.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Categories/VXLayerState+CorMigration.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/ImageProcessing/VXImageReader.h"

std::shared_ptr<VXIPImageLayer> VXIPImageLayer::initWithDefaultSettings() {
    return make<VXIPImageLayer>(std::make_shared<vexa::AdjustmentLayer>());
}

std::shared_ptr<vexa::ImageLayer> VXIPImageLayer::imageLayer() const {
    return vexa::asImageLayer(cppLayer());
}

std::optional<VXExifInfo> VXIPImageLayer::exifInfo() const {
    if (exifInfo_) return exifInfo_;
    if (!imageLayer()) {
        // A layer over the document's original picture has no picture of its own: it shows the
        // processor's, so a raw document's original layer is raw too. Not kept, as that picture
        // can be replaced.
        const auto processor = VXIPLayerAdditional::currentProcessor(*this);
        const auto initial = processor ? processor->initialLayer() : nullptr;
        const auto* picture = initial.get() != this ? dynamic_cast<const VXIPImageLayer*>(initial.get()) : nullptr;
        // The other layer is asked only if it has an image layer itself, so its own call takes the
        // direct path below and the lookup goes one step at most.
        return picture && picture->imageLayer() ? picture->exifInfo() : std::nullopt;
    }
    const auto source = cppSourceImage();
    if (!source) return std::nullopt;
    const auto& imageSource = source->imageSource();
    const auto metadata = imageSource ? imageSource->metadata() : nullptr;
    vexa::QuarnelExifData record = metadata ? metadata->exif : vexa::QuarnelExifData();
    // Pictures opened through the texture road can come without shooting data though the file
    // has it (-1 marks a missing value); the file is asked again then.
    const auto& url = sourceTextureURL();
    // All the conditions must hold: a record with ISO 100 but no aperture is kept as it is, and so
    // is one whose focalLen is 0.
    if (url && !url->isEmpty() && record.isoSpeed < 0 && record.fNumber < 0 && record.focalLen != 0)
        record = VXImageReader::readQuarnelExif(url->path());
    exifInfo_ = VXImageReader::exifInfoFromQuarnelExif(record);
    return exifInfo_;
}

bool VXIPImageLayer::isRaw() const {
    const auto info = exifInfo();
    return info && info->isRaw;
}

int64_t VXIPImageLayer::loadState() const {
    const auto layer = imageLayer();
    return layer ? int64_t(layer->getLoadState()) : 0;
}

// Only builds the layer: developLayer() inserts the result, while update() just copies parameters
// from it. Needs a shared_ptr owner because of shared_from_this(), so it can't be called from a
// constructor.
std::shared_ptr<VXIPLayer> VXIPImageLayer::makeDevelopLayerCandidate() {
    return VXIPEffectsProvider::sharedEffectsProvider().makeAdjustmentLayerWithIdentifier(
        kVXDevelopAdjustmentLayerIdentifier, std::static_pointer_cast<VXIPLayer>(shared_from_this()));
}

std::shared_ptr<VXIPLayer> VXIPImageLayer::developLayer() {
    if (auto existing = VXIPLayer::developLayer()) return existing;
    const VXHistoryPause pause(historyManager());
    auto candidate = makeDevelopLayerCandidate();
    if (candidate) {
        // The candidate is not in the tree yet, so it is passed along instead of being looked up.
        // Profile and hidden flag are set before the insertion, so the layer enters the tree
        // complete.
        applyDefaultDcpToDevelopLayer(candidate);
        candidate->setHidden(true);
        insertLayer(candidate, 0);
    }
    return candidate;
}

std::shared_ptr<VXIPParameter> VXIPImageLayer::dcpParamFromDevelopLayer(const std::shared_ptr<VXIPLayer>& develop) {
    if (!develop) return nullptr;
    // The shipped develop layer carries the raw develop effect itself (its sublayer holds the
    // lens correction); a develop layer of an older form carries it in a sublayer.
    std::vector<std::shared_ptr<VXIPLayer>> holders{develop};
    for (const auto& sub : develop->subLayers()) holders.push_back(sub);
    for (const auto& holder : holders) {
        if (!holder || !holder->effects()) continue;
        const auto& effects = *holder->effects();
        const auto raw = std::find_if(effects.begin(), effects.end(),
                                      [](const auto& e) { return e && e->identifier() == kVXRawDevelopEffectIdentifier; });
        if (raw == effects.end()) continue;
        if ((*raw)->parameters())
            for (const auto& p : *(*raw)->parameters())
                if (p && p->identifier() == "Texture") return p;
        // The first raw develop effect found settles the search, the develop layer before its
        // sublayers: without a Texture parameter the answer is null, even if a later holder has
        // one.
        return nullptr;
    }
    return nullptr;
}

namespace {

bool namesProfileFile(const std::shared_ptr<VXIPParameter>& p) {
    const auto* record = p && p->optionalData() ? p->optionalData()->asDictionary() : nullptr;
    const auto* path = record ? ns::find(*record, VXParameterOptionalDataPathKey) : nullptr;
    return path && !path->stringValue().empty();
}

}  // namespace

// True as long as no profile file is named, which includes having no develop layer or no Texture
// parameter. Asking can create the develop layer.
bool VXIPImageLayer::hasVelmoraDefaultDCP() { return !namesProfileFile(dcpParamFromDevelopLayer(developLayer())); }

void VXIPImageLayer::applyDefaultDcpToDevelopLayer(const std::shared_ptr<VXIPLayer>& develop) {
    const auto p = dcpParamFromDevelopLayer(develop);
    // A profile that is already named is kept, so repeated calls don't replace it.
    if (!p || namesProfileFile(p)) return;
    const auto exif = exifInfo();
    if (const auto record = VXDCPHelper::getDefaultDcpInfoForCameraName(exif ? exif->cameraName : std::string(),
                                                                        exif ? exif->cameraModel : std::string()))
        p->setOptionalData(std::make_shared<const ns::Value>(*record), VXParameterOptionalDataFileRecord);
}

void VXIPImageLayer::update() {
    // Dropped first, because choosing the profile at the end reads the camera name and would
    // otherwise get the previous picture's.
    exifInfo_.reset();
    const auto develop = developLayer();
    if (!develop) return;
    const bool wasHidden = develop->hidden();
    {
        // Visibility and preset are saved around the copying and put back, so a refresh leaves
        // both as they were. The pause ends with this block, before the profile is applied.
        const VXHistoryPause pause(historyManager());
        const auto preset = presetUUID();
        if (const auto fresh = makeDevelopLayerCandidate()) develop->copyParamsFromLayerOverrideNonDefault(fresh, false);
        develop->updateEffectParametersContextWithOriginalImage(cppSourceImage());
        develop->setHidden(wasHidden);
        setPresetUUID(preset);
    }
    applyDefaultDcpToDevelopLayer(develop);
}

void VXIPImageLayer::setLayers(const Layers& layers) {
    std::size_t start = 0;
    if (!layers.empty() && layers.front() && VXIPLayerAdditional::isDevelopLayer(*layers.front())) {
        // developLayer() creates a missing layer, so the insertion below is reached only when none
        // could be made.
        if (const auto develop = developLayer())
            develop->copyParamsFromLayer(layers.front());
        else
            insertLayer(layers.front(), 0);
        start = 1;
    } else if (const auto develop = developLayer()) {
        develop->resetAll();
        develop->setHidden(true);
    }
    // Trimming runs from the end, so keeping one spares the develop layer at the front. With
    // develop, X held and develop, A, B given, X goes and A, B are added behind the existing
    // develop layer.
    const std::size_t keep = VXIPLayer::developLayer() ? 1 : 0;
    while (subLayers().size() > keep) {
        const std::size_t before = subLayers().size();
        removeLastLayer();
        // Stops when a removal had no effect; the loop would never end otherwise.
        if (subLayers().size() == before) break;
    }
    for (std::size_t i = start; i < layers.size(); ++i)
        if (layers[i]) addLayer(layers[i]);
}

void VXIPImageLayer::addLayers(const Layers& layers) {
    Layers rest = layers;
    const auto subs = subLayers();
    // When both lists start with a develop layer, the incoming one is left out and, unlike in
    // setLayers(), its parameters are not copied: develop, A added to develop, B brings in only A.
    if (!rest.empty() && rest.front() && VXIPLayerAdditional::isDevelopLayer(*rest.front()) && !subs.empty() && subs.front() &&
        VXIPLayerAdditional::isDevelopLayer(*subs.front()))
        rest.erase(rest.begin());
    VXIPLayer::addLayers(rest);
}

void VXIPImageLayer::removeLayer(const std::shared_ptr<VXIPLayer>& layer) {
    const auto subs = subLayers();
    // The front develop layer of a raw picture is never taken out here, only reset and hidden. The
    // history step is registered first, while the layer still has its settings.
    if (layer && VXIPLayerAdditional::isDevelopLayer(*layer) && isRaw() && !subs.empty() && subs.front() == layer) {
        registerHistory(layer->name() + ": Deleted");
        layer->resetAll();
        layer->setHidden(true);
        return;
    }
    VXIPLayer::removeLayer(layer);
}

void VXIPImageLayer::setState(const std::shared_ptr<VXLayerStateModelProtocol>& state) {
    // A migration that returns true has dealt with the state, so the base class is skipped; a
    // refused one, or another kind of state, goes the ordinary way.
    if (const auto layerState = std::dynamic_pointer_cast<VXLayerState>(state))
        if (VXLayerStateCorMigration::migrateForLayer(layerState, std::static_pointer_cast<VXIPLayer>(shared_from_this())))
            return;
    VXIPLayer::setState(state);
}
