#include <algorithm>

#include <vexa/layers/BaseLayer.h>

#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"

namespace {

// Pairs by position; a shorter list on either side ends the walk.
void copyEffects(const VXIPLayer& from, const VXIPLayer& to, bool overrideNonDefault, bool sameKindOnly) {
    if (!from.effects() || !to.effects()) return;
    const auto& source = *from.effects();
    const auto& target = *to.effects();
    for (std::size_t i = 0; i < std::min(source.size(), target.size()); ++i) {
        if (!source[i] || !target[i]) continue;
        if (sameKindOnly && source[i]->identifier() != target[i]->identifier()) continue;
        target[i]->copyParamsFromEffect(*source[i], overrideNonDefault);
    }
}

}  // namespace

void VXIPLayer::copyParamsFromLayer(const std::shared_ptr<VXIPLayer>& source, const std::shared_ptr<VXIPLayer>& duplicateFromLayer,
                                    bool adjustTransform, bool overrideNonDefault) {
    bool adjustment = true;
    bool enabled = true;
    if (source)
        performOnParentProcessingQueueBlock(
            [&] {
                if (const auto cpp = source->cppLayer()) {
                    adjustment = cpp->type() == vexa::LayerType_Adjustment;
                    enabled = cpp->isEnabled();
                }
            },
            true);
    setIsAdjustmentLayer(adjustment);
    setEnabled(enabled);
    if (!source) return;

    setProcessor(source->processor());
    setAmount(source->amount());
    setEffectsAmount(source->effectsAmount());
    setName(source->name());
    setActive(source->isActive());
    setHidden(source->hidden());
    setMaskEnabled(source->maskEnabled());
    setDeleteMaskOnReset(source->deleteMaskOnReset());
    if (textureURL() != source->textureURL() && source->textureURL())
        setTextureFromURL(*source->textureURL(), adjustTransform, true, nullptr);
    setAffineTransform(source->affineTransform());
    // Placing the transform counts as a free transform and clears the scale mode; the copied
    // transform is the source's fitted one, so its mode is taken as it stands.
    textureScaleMode_ = source->textureScaleMode();
    const bool inDevelop = VXIPLayerAdditional::isDevelopLayerOrDescendant(*this);
    // A layer already placed keeps its place: a rebuilt child is added to its new parent before
    // it is copied, and taking the source child's parent would send every change it makes while
    // being copied up the source's tree (the original lost its preset to its duplicate).
    if (!inDevelop && !parent()) setParent(std::weak_ptr<VXParentLayerProtocol>(source->parent()));
    setHistoryTextureNameValue(source->historyTextureName());
    // The source's mask is written now, so that the name the target takes names a file.
    if (const auto from = source->mask()) {
        if (const auto editor = std::dynamic_pointer_cast<VXLayerMask>(from)) editor->saveMaskForce(true);
        if (const auto to = mask()) {
            if (const auto editor = std::dynamic_pointer_cast<VXLayerMask>(to)) editor->setHistoryMaskName(from->historyMaskName());
            to->setBrushStack(from->brushStack());
        }
    }
    setPresetUUID(source->presetUUID());
    workspace_ = source->workspace();
    setBlendMode(source->blendMode());
    setDefaultBlendMode(source->defaultBlendMode());
    setBlendModeModified(source->blendModeModified());

    const Layers sourceChildren = source->subLayers();
    if (!inDevelop) {
        for (const auto& old : mutableSubLayers())
            if (old) old->setParent({});
        mutableSubLayers().clear();
        if (!sourceChildren.empty()) {
            auto& provider = VXIPEffectsProvider::sharedEffectsProvider();
            for (const auto& child : sourceChildren) {
                if (!child) continue;
                const auto made =
                    provider.makeAdjustmentLayerWithIdentifier(child->identifier(), std::nullopt, source, duplicateFromLayer);
                if (!made) continue;
                addLayer(made);
                made->copyParamsFromLayer(child, duplicateFromLayer, true, overrideNonDefault);
                copyEffects(*child, *made, overrideNonDefault, false);
            }
        } else {
            copyEffects(*source, *this, overrideNonDefault, false);
        }
        // The blend, transform and children steps each read as an edit, which drops the preset.
        setPresetUUID(source->presetUUID());
        return;
    }
    const Layers mine = subLayers();
    for (std::size_t i = 0; i < std::min(sourceChildren.size(), mine.size()); ++i)
        if (sourceChildren[i] && mine[i] && sourceChildren[i]->identifier() == mine[i]->identifier())
            mine[i]->copyParamsFromLayerOverrideNonDefault(sourceChildren[i], overrideNonDefault);
    copyEffects(*source, *this, overrideNonDefault, true);
    setPresetUUID(source->presetUUID());
}

void VXIPLayer::applyParamsFromLayer(const std::shared_ptr<VXIPLayer>& source) {
    if (!source) return;
    const Layers mine = subLayers();
    const Layers theirs = source->subLayers();
    const std::size_t myEffects = effects_ ? effects_->size() : 0;
    const std::size_t theirEffects = source->effects() ? source->effects()->size() : 0;
    if (mine.size() != theirs.size() || myEffects != theirEffects) return;
    const VXHistoryPause pause(historyManager());
    copyEffects(*source, *this, true, false);
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (mine[i]) mine[i]->applyParamsFromLayer(theirs[i]);
    setAmount(source->amount());
}

void VXIPLayer::updateEffectParametersContextWithOriginalImage(const std::shared_ptr<vexa::Image>& image) {
    for (const auto& child : subLayers())
        if (child) child->updateEffectParametersContextWithOriginalImage(image);
    if (effects_)
        for (const auto& effect : *effects_)
            if (effect) effect->updateParametersContextWithOriginalImage(image);
}
