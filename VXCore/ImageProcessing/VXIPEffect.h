#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "VXCore/ImageProcessing/VXEffectPreset.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXParentProtocol.h"
#include "VXCore/ImageProcessing/VXProcessorChildProtocol.h"

namespace vexa {
class Effect;
class Image;
}  // namespace vexa

extern const char* const kVXEffectParameterDidChange;
extern const char* const kVXChangedParameterUserInfoKey;
extern const char* const kVXEffectIDUserInfoKey;
extern const char* const kVXEffectResetParams;

// An effect as the tree sees it: the parent of its parameters and a child of its layer.
class VXImageEffectProtocol : public VXParentProtocol, public VXProcessorChildProtocol {
public:
    virtual std::weak_ptr<VXParentProtocol> parent() const = 0;
    virtual void setParent(std::weak_ptr<VXParentProtocol> parent) = 0;
};

// One entry of an adjustment layer's effect list: owns one library effect and one parameter
// object per library parameter, and pushes every parameter change into the library effect on the
// parent's processing queue (at once when there is none), in call order.
class VXIPEffect : public VXImageEffectProtocol, public std::enable_shared_from_this<VXIPEffect> {
public:
    using Parameters = std::vector<std::shared_ptr<VXIPParameter>>;
    using Groups = std::vector<std::shared_ptr<VXIPEffectParametersGroup>>;
    using ParameterClass = std::function<std::shared_ptr<VXIPParameter>()>;

    // Null when the factory cannot make the identifier, even after the raw-variant fallback.
    static std::shared_ptr<VXIPEffect> initWithIdentifier(const std::string& identifier,
                                                          const std::shared_ptr<vexa::Image>& originalImage = nullptr);
    // Null for an empty library effect.
    static std::shared_ptr<VXIPEffect> initWithCppEffect(const std::shared_ptr<vexa::Effect>& effect);

    ~VXIPEffect() override;

    const std::shared_ptr<vexa::Effect>& cppEffect() const { return cppEffect_; }
    // Unset when the library effect has no parameters.
    const std::optional<Parameters>& parameters() const { return parameters_; }
    virtual ParameterClass parameterClass() const;

    void parameterUpdated(const std::shared_ptr<VXIPParameter>& parameter);
    void updateParametersContextWithOriginalImage(const std::shared_ptr<vexa::Image>& image);
    void updateParameters();
    void resetParams();
    void resetParamsWithIdentifiers(const std::set<std::string>& identifiers);
    void copyParamsFromEffect(const VXIPEffect& other) { copyParamsFromEffect(other, true); }
    void copyParamsFromEffect(const VXIPEffect& other, bool overrideNonDefault);
    void activatePreset(const std::shared_ptr<VXEffectPreset>& preset);
    bool syncWithEffect(const std::shared_ptr<VXIPEffect>& other);
    uint64_t hash() const;
    bool hasChanges() const;
    // For an effect that maps colours through a table file: why the file at path cannot be
    // used, for the user; empty when it can, and for every other effect.
    std::string tableFileFailure(const std::string& path) const;
    const std::string& idForPreset() const;
    // "<parameter identifier>.<key>" reaches into that parameter; other paths name the effect's
    // own keys. Nothing for an unknown key.
    std::optional<ns::Value> valueForKeyPath(const std::string& keyPath) const;

    // Parent of the parameters.
    void childWillChangeState(const void* child, const ns::Dictionary& info) override;
    void childDidChangeState(const void* child, const ns::Dictionary& info) override;
    void childInvalidated(const void* child) override;
    std::shared_ptr<ns::OperationQueue> parentProcessingQueue() const override;
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override;
    std::string fullName() const override;

    // Child of the layer.
    std::string identifier() const override { return identifier_; }
    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    std::weak_ptr<VXParentProtocol> parent() const override { return parent_; }
    void setParent(std::weak_ptr<VXParentProtocol> parent) override { parent_ = std::move(parent); }

    // Descriptor fields, set by the effects provider.
    const Groups& tabGroups() const { return tabGroups_; }
    void setTabGroups(Groups v) { tabGroups_ = std::move(v); }
    const Groups& popupMenuGroups() const { return popupMenuGroups_; }
    void setPopupMenuGroups(Groups v) { popupMenuGroups_ = std::move(v); }
    const std::string& groupsPopupMenuName() const { return groupsPopupMenuName_; }
    void setGroupsPopupMenuName(std::string v) { groupsPopupMenuName_ = std::move(v); }
    const Parameters& ungrouppedParameters() const { return ungrouppedParameters_; }
    void setUngrouppedParameters(Parameters v) { ungrouppedParameters_ = std::move(v); }
    const Groups& groups() const { return groups_; }
    void setGroups(Groups v) { groups_ = std::move(v); }
    const std::vector<std::shared_ptr<VXEffectPreset>>& presets() const { return presets_; }
    void setPresets(std::vector<std::shared_ptr<VXEffectPreset>> v) { presets_ = std::move(v); }
    const std::optional<std::string>& selectedPresetId() const { return selectedPresetId_; }
    void setSelectedPresetId(std::optional<std::string> v) { selectedPresetId_ = std::move(v); }
    const ns::Dictionary& effectInfo() const { return effectInfo_; }
    void setEffectInfo(ns::Dictionary v) { effectInfo_ = std::move(v); }
    bool separatable() const { return separatable_; }
    void setSeparatable(bool v) { separatable_ = v; }
    std::shared_ptr<VXIPEffect> syncEffect() const { return syncEffect_.lock(); }

protected:
    VXIPEffect(std::shared_ptr<vexa::Effect> effect, std::string identifier);
    template <class T>
    static std::shared_ptr<T> wrap(std::shared_ptr<vexa::Effect> effect, std::string identifier) {
        if (!effect) return nullptr;
        std::shared_ptr<T> made(new T(std::move(effect), std::move(identifier)));
        made->makeParameters();
        return made;
    }
    static std::shared_ptr<vexa::Effect> makeLibraryEffect(std::string& identifier,
                                                           const std::shared_ptr<vexa::Image>& originalImage);
    void makeParameters();
    // Runs the job on the processing queue, or at once without one.
    void runOnProcessingQueue(std::function<void()> job, const std::string& name) const;

private:
    std::shared_ptr<vexa::Effect> cppEffect_;
    std::optional<Parameters> parameters_;
    std::string identifier_;
    std::string name_;
    std::weak_ptr<VXParentProtocol> parent_;
    Groups tabGroups_;
    Groups popupMenuGroups_;
    std::string groupsPopupMenuName_;
    Parameters ungrouppedParameters_;
    Groups groups_;
    std::vector<std::shared_ptr<VXEffectPreset>> presets_;
    std::optional<std::string> selectedPresetId_;
    ns::Dictionary effectInfo_;
    bool separatable_ = false;
    mutable std::optional<std::string> idForPreset_;
    std::weak_ptr<VXIPEffect> syncEffect_;
};
