#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayersListHeaderProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/NotificationCenter.h"

class QLabel;
class QWidget;
class VXASuperPopoverController;
class VXButton;
class VXLayerMenuController;
class VXSingleSliderPopoverController;
class VXSuperMenu;

// The header above the layers list: add and delete, the active layer's opacity with its slider,
// its blend mode with a menu that previews each mode under the pointer, and the two menu buttons.
class VXLayersListHeaderController : public VXViewController, public VXLayersListHeaderProtocol {
public:
    VXLayersListHeaderController() = default;
    ~VXLayersListHeaderController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    void setAddNewLayerButtonEnabled(bool enabled) override;
    void setDelegate(VXLayersListHeaderDelegate* delegate) override { delegate_ = delegate; }
    std::shared_ptr<VXLayerMenuController> menuController();

    // Actions; `withOption` stands for the Alt key held on the add button.
    void onAddLayer(bool withOption);
    void onDeleteLayer();
    void opacityButtonPressed();
    void blendModeAction();
    void listButtonPressed();
    void layerButtonPressed();

    void validateAddDeleteButtons();
    void validateActiveLayer();
    // "50%" for 0.5.
    static std::string opacityTitle(double amount);

    VXButton* addLayerButton() const { return addLayerButton_; }
    VXButton* deleteLayerButton() const { return deleteLayerButton_; }
    VXButton* opacityButton() const { return opacityButton_; }
    VXButton* blendModeButton() const { return blendModeButton_; }
    QLabel* opacityLabel() const { return opacityLabel_; }
    VXSingleSliderPopoverController* layerOpacityPopoverController() const { return opacityPopover_.get(); }
    QWidget* opacityButtonUnderlay() const { return opacityButtonUnderlay_; }
    // The opacity popover last opened; kept until the next one opens or the header goes.
    const std::shared_ptr<VXASuperPopoverController>& shownOpacityPopover() const { return shownOpacityPopover_; }
    const std::shared_ptr<VXSuperMenu>& shownMenu() const { return shownMenu_; }

protected:
    void loadView() override;

private:
    VXEditorContext editor() const;
    void observeProcessor();
    void showMenu(const std::shared_ptr<VXSuperMenu>& menu, VXButton* from);

    VXLayersListHeaderDelegate* delegate_ = nullptr;
    std::shared_ptr<VXLayerMenuController> menuController_;
    std::unique_ptr<VXSingleSliderPopoverController> opacityPopover_;
    // After the slider it shows, so that it goes first.
    std::shared_ptr<VXASuperPopoverController> shownOpacityPopover_;
    std::shared_ptr<VXSuperMenu> shownMenu_;
    std::vector<ns::Observation> observations_;
    std::vector<ns::Observation> layerObservations_;
    VXButton* addLayerButton_ = nullptr;
    VXButton* deleteLayerButton_ = nullptr;
    QLabel* opacityLabel_ = nullptr;
    QWidget* opacityButtonUnderlay_ = nullptr;
    VXButton* opacityButton_ = nullptr;
    VXButton* blendModeButton_ = nullptr;
    VXButton* listButton_ = nullptr;
    VXButton* layerButton_ = nullptr;
};
