/*
 * Answers whether the orientation button may be used. The mode is tested first, then the
 * document's active layer is matched against the layer that owns the effect.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXEffectWithOrientationViewController/VXEffectWithOrientationViewController.h"

#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

bool VXEffectWithOrientationViewController::isOrientationControlButtonEnabledForMode(VXMode mode) const {
    if (mode != VXModeBrush && mode != VXModeHand) return false;
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    // The effect holds its parent weakly, and a parent that is not a layer casts to null; either
    // way the answer is false.
    const auto parent = effect ? std::dynamic_pointer_cast<VXIPLayer>(effect->parent().lock()) : nullptr;
    const auto doc = editor();
    const auto active = doc && doc.imageProcessor() ? doc.imageProcessor()->activeLayer() : nullptr;
    return parent && active && active->isEqualToLayerOrItsAncestors(*parent);
}
