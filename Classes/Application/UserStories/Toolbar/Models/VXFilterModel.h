#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXAbstractModel.h"

class VXAppStateService;
class VXEffectsProviderProtocol;
class VXFilterModel;
class VXIPLayer;
class VXImageProcessorProtocol;
class VXMainModelProtocol;

// What a filter's header and body hear from its model; each message reaches only observers that
// take it.
class VXFilterModelObservingProtocol : public virtual VXModelObserver {
public:
    virtual void filterModelCollapseAllFilters(VXFilterModel&) {}
    virtual void filterModelExpandAllFilters(VXFilterModel&) {}
    virtual void filterModelEffectListDidChange(VXFilterModel&) {}
    virtual void filterModelDidChangeEnableState(VXFilterModel&) {}
    virtual void filterModelDidChangeEffect(VXFilterModel&) {}
    virtual void filterModelNameDidChange(VXFilterModel&) {}
    virtual void filterModelUpdateBorder(VXFilterModel&) {}
    virtual void filterModelNeedsUpdateMaskVisibility(VXFilterModel&) {}
    virtual void filterModelMaskNeedsUpdate(VXFilterModel&) {}
    virtual void filterModelMaskNeedsScheduleUpdate(VXFilterModel&) {}
};

// One filter of the active layer's list: its layer and the document, the engine's notifications
// about them turned into observer messages, and the filter-level commands. Main thread.
class VXFilterModel : public VXAbstractModel {
public:
    VXFilterModel() = default;
    ~VXFilterModel() override;
    VXFilterModel(const VXFilterModel&) = delete;
    VXFilterModel& operator=(const VXFilterModel&) = delete;

    const std::shared_ptr<VXIPLayer>& layer() const { return layer_; }
    // A different layer rewires every observation, with the document present now.
    void setLayer(const std::shared_ptr<VXIPLayer>& layer);
    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    // Where duplicates are made; without one, the processor's own or the shared catalogue.
    void setEffectsProvider(VXEffectsProviderProtocol* provider) { effectsProvider_ = provider; }

    bool layerExists() const { return layer_ != nullptr; }
    std::string filterName() const;
    bool layerEnabled() const;
    bool hasChanges() const;
    std::string blendName() const;
    bool blendModeModified() const;
    bool hasMask() const;
    bool maskIsEmpty() const;
    bool paintingIsStarted() const;
    bool isSingleViewMode() const;
    bool isCurrentModeMask() const;
    bool isToModeBrush() const;
    bool isSelected() const;
    bool effectInBrushMode() const;
    bool isDevelopFilter() const;
    bool isDodgeBurnEffectLayer() const;
    bool isControlActivated() const;

    void updateEditedLayer();
    void collapseAllFilters();
    void switchEnable();
    void removeFilter();
    void resetFilter();
    // The new filter, inserted right after this one; none when it cannot be made.
    std::shared_ptr<VXIPLayer> duplicateFilter();

private:
    void configNotifications();
    void tell(void (VXFilterModelObservingProtocol::*method)(VXFilterModel&));
    VXEditorContext editor() const;
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    std::shared_ptr<VXAppStateService> appState() const;
    bool isEditedLayer() const;

    std::shared_ptr<VXIPLayer> layer_;
    std::weak_ptr<VXMainModelProtocol> mainModel_;
    VXEffectsProviderProtocol* effectsProvider_ = nullptr;
    std::vector<ns::Observation> observations_;
};
