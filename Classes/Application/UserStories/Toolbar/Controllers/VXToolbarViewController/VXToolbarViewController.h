#pragma once

#include <memory>

#include "Classes/Common/VXViewController.h"
class VXAppStateService;
class VXCollapsedContainer;
class VXContainer;

class VXToolbarProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXToolbarProtocol";
};

// The panel column at the right of the editing window: the header tools bar, then the
// histogram, the image information and the layers panel in collapsible containers that follow
// the app state's panel flags, the filter list of the active layer and the save-preset panel.
// Each panel is made by the injector for its interface when the column's view loads, and is
// handed every later document.
class VXToolbarViewController : public VXViewController, public VXToolbarProtocol {
public:
    VXToolbarViewController() : VXViewController("VXToolbarViewController") {}
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    void updateToolbarPanelsVisibilityAnimated(bool animated);
    void updateToolbarPanelsVisibility() { updateToolbarPanelsVisibilityAnimated(true); }
    void appStateShowInfoDidChange();

    const std::shared_ptr<VXObject>& histogram() const { return histogram_; }
    const std::shared_ptr<VXObject>& layersList() const { return layersList_; }
    const std::shared_ptr<VXObject>& adjustList() const { return adjustList_; }
    const std::shared_ptr<VXObject>& savePresetController() const { return savePresetController_; }
    const std::shared_ptr<VXObject>& infoController() const { return infoController_; }
    const std::shared_ptr<VXObject>& headerToolsController() const { return headerToolsController_; }
    VXCollapsedContainer* histogramContainer() const { return histogramContainer_; }
    VXCollapsedContainer* layersContainer() const { return layersContainer_; }
    VXCollapsedContainer* infoContainer() const { return infoContainer_; }
    VXContainer* effectsListContainer() const { return effectsListContainer_; }
    VXContainer* createPresetContainer() const { return createPresetContainer_; }
    VXContainer* headerToolsContainer() const { return headerToolsContainer_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<VXAppStateService> appState() const;
    std::shared_ptr<VXObject> makePanel(const char* protocol);

    std::shared_ptr<VXObject> histogram_, layersList_, adjustList_, savePresetController_, infoController_,
        headerToolsController_;
    // Children of the view, which the controller keeps.
    VXCollapsedContainer *histogramContainer_ = nullptr, *layersContainer_ = nullptr, *infoContainer_ = nullptr;
    VXContainer *effectsListContainer_ = nullptr, *createPresetContainer_ = nullptr, *headerToolsContainer_ = nullptr;
};
