#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXWorkspaceModelProtocol.h"

class VXVexaProcessor;

// Keys of the workspace dictionary.
extern const char* const kVXWorkspaceIdentifierKey;       // "Identifier"
extern const char* const kVXWorkspaceNameKey;             // "Name"
extern const char* const kVXWorkspaceExpandedKey;         // "Expanded"
extern const char* const kVXWorkspaceEditableKey;         // "Editable"
extern const char* const kVXWorkspaceOrderKey;            // "Order"
extern const char* const kVXWorkspaceIdentifierLayersKey; // "IdentifierLayers"

// A named set of filters that a layer starts from. Only the filters' catalogue identifiers are
// stored; reading a workspace for a processor makes new, empty adjustment layers from them.
class VXWorkspace : public VXWorkspaceModelProtocol, public VXObject {
public:
    using Layers = std::vector<std::shared_ptr<VXIPLayer>>;

    VXWorkspace() = default;
    // A user's new workspace: a fresh UUID, expanded and editable, order 0.
    static std::shared_ptr<VXWorkspace> workspaceWithName(const std::string& name, const Layers& layers);
    // The members of the dictionary and, when it lists them, one new layer per identifier, made
    // for the processor's active layer (none: for no superlayer).
    static std::shared_ptr<VXWorkspace> workspaceWithWithDic(const ns::Dictionary& dictionary,
                                                             const std::shared_ptr<VXVexaProcessor>& processor);
    static std::shared_ptr<VXWorkspace> initWithDic(const ns::Dictionary& dictionary);
    // Hidden layers are left out of "IdentifierLayers".
    ns::Dictionary serialize() const;

    std::string identifier() const override { return identifier_; }
    void setIdentifier(std::string v) { identifier_ = std::move(v); }
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    // Bundle workspaces show their name localised, the user's as they stand; kept once known.
    std::string localizedName() const override;
    void setLocalizedName(std::string v) { localizedName_ = std::move(v); }
    Layers subLayers() const override { return subLayers_; }
    void setSubLayers(Layers v) { subLayers_ = std::move(v); }
    bool expanded() const { return expanded_; }
    void setExpanded(bool v) { expanded_ = v; }
    bool editable() const { return editable_; }
    void setEditable(bool v) { editable_ = v; }
    int64_t order() const { return order_; }
    void setOrder(int64_t v) { order_ = v; }

    // The "Identifier" of every file of the bundle's "BundleWorkspaces".
    static std::vector<std::string> bundleWorkspaceIdentifiers();

private:
    std::string identifier_;
    std::string name_;
    mutable std::optional<std::string> localizedName_;
    Layers subLayers_;
    bool expanded_ = false;
    bool editable_ = false;
    int64_t order_ = 0;
};
