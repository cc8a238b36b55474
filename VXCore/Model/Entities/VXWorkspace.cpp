/*
 * Turns a workspace into its dictionary form and back, and works out the name to show for it.
 * Reading has two stages: initWithDic fills the plain members, and workspaceWithWithDic calls it
 * and then builds layers from the stored identifiers. serialize writes the same keys, so of a
 * layer only its identifier survives a round trip. A shipped workspace is told from a user's by
 * looking its identifier up among the workspace service's bundle dictionaries.
 */
#include "VXCore/Model/Entities/VXWorkspace.h"

#include <algorithm>

#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

const char* const kVXWorkspaceIdentifierKey = "Identifier";
const char* const kVXWorkspaceNameKey = "Name";
const char* const kVXWorkspaceExpandedKey = "Expanded";
const char* const kVXWorkspaceEditableKey = "Editable";
const char* const kVXWorkspaceOrderKey = "Order";
const char* const kVXWorkspaceIdentifierLayersKey = "IdentifierLayers";

VX_REGISTER_CLASS(VXWorkspace)

std::shared_ptr<VXWorkspace> VXWorkspace::workspaceWithName(const std::string& name, const Layers& layers) {
    auto w = std::make_shared<VXWorkspace>();
    w->identifier_ = VXStringAdditions::stringWithUUID();
    w->name_ = name;
    w->subLayers_ = layers;
    w->expanded_ = true;
    w->editable_ = true;
    return w;
}

// A missing key leaves its member at the default: empty text, false or 0. The layer list is not
// read here, so the result has no sublayers even when the dictionary names some.
std::shared_ptr<VXWorkspace> VXWorkspace::initWithDic(const ns::Dictionary& d) {
    auto w = std::make_shared<VXWorkspace>();
    if (const ns::Value* v = ns::find(d, kVXWorkspaceIdentifierKey)) w->identifier_ = v->stringValue();
    if (const ns::Value* v = ns::find(d, kVXWorkspaceNameKey)) w->name_ = v->stringValue();
    if (const ns::Value* v = ns::find(d, kVXWorkspaceExpandedKey)) w->expanded_ = v->boolValue();
    if (const ns::Value* v = ns::find(d, kVXWorkspaceEditableKey)) w->editable_ = v->boolValue();
    if (const ns::Value* v = ns::find(d, kVXWorkspaceOrderKey)) w->order_ = int32_t(v->integerValue());
    return w;
}

std::shared_ptr<VXWorkspace> VXWorkspace::workspaceWithWithDic(const ns::Dictionary& d,
                                                               const std::shared_ptr<VXVexaProcessor>& processor) {
    auto w = initWithDic(d);
    const ns::Value* v = ns::find(d, kVXWorkspaceIdentifierLayersKey);
    if (const ns::Array* identifiers = v ? v->asArray() : nullptr) {
        const auto superlayer = processor ? processor->activeLayer() : nullptr;
        auto& provider = VXIPEffectsProvider::sharedEffectsProvider();
        Layers layers;
        // An identifier for which the provider gives no layer is skipped and the others keep their
        // order: of "a", "b", "c" with "b" unknown, the layers for "a" and "c" remain.
        for (const ns::Value& identifier : *identifiers)
            if (auto layer = provider.makeAdjustmentLayerWithIdentifier(identifier.stringValue(), superlayer))
                layers.push_back(std::move(layer));
        w->subLayers_ = std::move(layers);
    }
    return w;
}

ns::Dictionary VXWorkspace::serialize() const {
    ns::Array identifiers;
    // The null test comes first because setSubLayers and workspaceWithName store their layers
    // unfiltered.
    for (const auto& layer : subLayers_)
        if (layer && !layer->hidden()) identifiers.emplace_back(layer->identifier());
    return {
        {kVXWorkspaceIdentifierKey, identifier_},
        {kVXWorkspaceNameKey, name_},
        {kVXWorkspaceExpandedKey, expanded_},
        {kVXWorkspaceEditableKey, editable_},
        {kVXWorkspaceOrderKey, order_},
        {kVXWorkspaceIdentifierLayersKey, std::move(identifiers)},
    };
}

std::string VXWorkspace::localizedName() const {
    // A name given through setLocalizedName fills the same slot, so it is returned without a
    // bundle lookup.
    if (!localizedName_) {
        const auto bundle = bundleWorkspaceIdentifiers();
        const bool shipped = std::find(bundle.begin(), bundle.end(), identifier_) != bundle.end();
        localizedName_ = shipped ? VXSLocalization::localizedStringForKey(name_) : name_;
    }
    return *localizedName_;
}

// Dictionaries without an identifier are passed over, so the result can be shorter than the
// service's list.
std::vector<std::string> VXWorkspace::bundleWorkspaceIdentifiers() {
    std::vector<std::string> out;
    for (const auto& d : VXWorkspaceService::loadedBundleWorkspaceDictionaries())
        if (const ns::Value* v = ns::find(d, kVXWorkspaceIdentifierKey)) out.push_back(v->stringValue());
    return out;
}
