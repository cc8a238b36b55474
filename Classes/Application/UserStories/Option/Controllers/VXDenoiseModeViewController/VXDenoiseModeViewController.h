#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Option/Controllers/VXDenoiseModeViewController/VXDenoisePreset.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXASuperMenuItem.h"

class VXAppStateService;
class VXIPLayer;


// An entry of the strength menu (the preset it stands for is its represented object).
class VXDenoiseStrengthMenuItem : public VXASuperMenuItem {
public:
    using VXASuperMenuItem::VXASuperMenuItem;
};

// The option bar of the denoise tool (VXModeDenoise): the strength preset (chosen from the photo's ISO
// speed when the mode opens), the amount, Apply and Cancel. Apply renders the working processor
// in full and adds the result to the document as a new "Denoise Layer" above its active layer,
// with one "Denoise: Apply" step; Cancel drops the working processor and leaves the document as
// it was. The bar leaves the mode at the transition's change check. Main thread only.
class VXDenoiseModeViewController : public VXViewController {
public:
    using Presets = std::vector<std::shared_ptr<const VXDenoisePreset>>;

    VXDenoiseModeViewController();
    ~VXDenoiseModeViewController() override;

    // The presets of "BundleDenoisePresetInfo.plist" in the main bundle; empty without it.
    static Presets loadStrengthPresets();
    // Loaded on first use; a caller may give others before.
    const Presets& strengthPresets();
    void setStrengthPresets(Presets presets) { strengthPresets_ = std::move(presets); }
    const std::shared_ptr<const VXDenoisePreset>& selectedStrengthPreset() const { return selected_; }
    bool isTuned() const { return tuned_; }

    // Actions.
    void btnStrengthPressed(VXButton* sender);
    void denoiseTypeDidChange(VXSuperMenuItem& item);
    void btnDonePressed(VXButton* sender);
    void cancelButtonClick(VXButton* sender);

    void applyStrengthPreset(const std::shared_ptr<const VXDenoisePreset>& preset);
    std::shared_ptr<const VXDenoisePreset> strengthPresetForCurrentISO();
    // The first preset whose range for the camera holds the ISO speed; else the first; none
    // for an empty list.
    static std::shared_ptr<const VXDenoisePreset> presetForISO(const Presets& presets, double iso, bool appleCamera);
    void tune();
    void adjustUI();
    void closeWithApply(bool apply);
    void applyAndSetAdjustMode(bool release);
    void cancelAndSetAdjustMode(bool release);
    void updateBtnStrenthPresetsTitle();

    VXButton* btnDone() const { return btnDone_; }
    VXButton* btnCancel() const { return btnCancel_; }
    VXButton* btnStrenthPresets() const { return btnStrenthPresets_; }
    VXSSliderView* sliderView() const { return sliderView_; }
    const std::shared_ptr<VXASuperMenu>& strengthMenu() const { return menu_; }
    // Whether the bar still hears the mode's notifications.
    bool isListening() const { return !observations_.empty(); }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    std::shared_ptr<VXAppStateService> appState() const;
    void startListening();
    void stopListening() { observations_.clear(); }
    void appTransitChangeCheck(const ns::Notification& note);
    void touchBarPresetSelected(const ns::Notification& note);
    void amountDidChange(double value);
    // Ends the apply: the sheet, the history's registration, the working processor and the
    // transition's hold, whether or not a layer was added.
    void finishApply(bool release, bool registrationDisabled);
    // Ends an apply that added no layer: its step, when one was registered, goes again, and the
    // alert says why (a sentence) and that the document is unchanged.
    void failApply(bool release, bool stepRegistered, const std::string& why);
    void insertRendering(const std::shared_ptr<class VXImageProtocol>& image, bool release);

    QPointer<VXButton> btnStrenthPresets_, btnDone_, btnCancel_;
    QPointer<VXSSliderView> sliderView_;
    std::shared_ptr<VXASuperMenu> menu_;
    std::optional<Presets> strengthPresets_;
    std::shared_ptr<const VXDenoisePreset> selected_;
    bool tuned_ = false;
    std::vector<ns::Observation> observations_;
    // The document's history stays paused from Apply's step until the layer is in.
    std::unique_ptr<VXHistoryPause> applyPause_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
