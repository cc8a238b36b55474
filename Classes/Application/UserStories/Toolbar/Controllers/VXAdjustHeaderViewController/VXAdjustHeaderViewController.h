#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"

class VXASuperMenu;
class VXEditorContext;
class VXIPLayer;
class VXSuperMenuItem;

// The toolbar header of the filter list as the injector hands it out.
class VXToolbarHeaderProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXToolbarHeaderProtocol";
};

// The bar above the filter list, acting on all filters of the active layer: the catalogue, the
// menu (reset all, delete all, single view, collapse and expand all, save as preset, rasterize),
// the reset and save buttons, and the lens-correction and transform modes of layers with lens
// settings. Main thread.
class VXAdjustHeaderViewController : public VXViewController, public VXToolbarHeaderProtocol {
public:
    static constexpr double kHeight = 40;
    // The menu's actions, as the items name them.
    enum class Action { ResetFilters, DeleteAllFilters, SingleViewMode, CollapseAll, ExpandAll, CreateNewPreset, RasterizeLayer };
    static constexpr int64_t kAddFiltersTag = 100;

    explicit VXAdjustHeaderViewController(const std::string& nibName = "VXAdjustHeaderViewController");
    ~VXAdjustHeaderViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;
    QSizeF preferredContentSize() const override { return {0, kHeight}; }

    bool activeLayerHasLensAndTransform() const;
    // A new menu each time, so the items follow the current mode's rules.
    std::vector<std::shared_ptr<VXSuperMenuItem>> menuItems();
    bool validateMenuItem(VXSuperMenuItem& item);
    const std::shared_ptr<VXASuperMenu>& shownMenu() const { return menu_; }

    void btnNamePressed(VXAbstractButton* sender);
    void perform(Action action, const std::shared_ptr<VXIPLayer>& layer);
    void showEffectsPopover();
    void createNewPresetAction();
    void lensButtonClicked();
    void transformButtonClicked();
    void validateButtons();
    void onLayersHaveBeenChanged();
    void observeActiveLayerDidChange();

    VXAbstractButton* createPresetButton() const { return createPresetButton_; }
    VXAbstractButton* restartEffectsButton() const { return restartEffectsButton_; }
    VXAbstractButton* addFiltersButton() const { return addFiltersButton_; }
    VXAbstractButton* lensButton() const { return lensButton_; }
    VXAbstractButton* transformButton() const { return transformButton_; }
    VXAbstractButton* menuButton() const { return menuButton_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    std::shared_ptr<VXIPLayer> activeLayer() const;
    void layoutBar();

    QPointer<VXAbstractButton> createPresetButton_, restartEffectsButton_, addFiltersButton_, lensButton_, transformButton_,
        menuButton_;
    std::shared_ptr<VXASuperMenu> menu_;
    std::vector<ns::Observation> layerObservations_;
};
