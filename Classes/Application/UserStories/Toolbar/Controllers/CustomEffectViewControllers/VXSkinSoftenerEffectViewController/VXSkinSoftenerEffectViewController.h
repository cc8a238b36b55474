#pragma once

#include <QPointer>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXSegmentModeEffectViewController.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"

class VXButton;

// The body of a skin-softener filter: the effect's generic rows under three pipettes, which
// pick the skin colour (the operation button), a colour to include and one to exclude. The
// included and excluded colours are the "Additional colors" list of ("included_color" or
// "excluded_color", {"R", "G", "B"}) pairs; a skin pick empties it. Main thread only.
class VXSkinSoftenerEffectViewController : public VXSegmentModeEffectViewController {
public:
    static constexpr double kPipettesHeight = 42;
    static constexpr const char* kIncludedColor = "included_color";
    static constexpr const char* kExcludedColor = "excluded_color";

    VXMode modeForEffect() const override { return VXModePipette; }
    std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const override;
    QSizeF preferredContentSize() const override;
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;
    void configureOutlineView() override;

    // The pipette's kind follows the pushed button's tag (0 skin, 1 include, 2 exclude).
    void onOperation(VXAbstractButton* button) override;
    void appTransitStart(const ns::Notification& notification) override;
    void validateHotSpot();

    uint64_t pipetteActionType() const { return pipetteActionType_; }
    VXAbstractButton* includedColorsPipette() const { return includedColorsPipette_; }
    VXAbstractButton* excludedColorsPipette() const { return excludedColorsPipette_; }

protected:
    bool showsGenericRows() const override { return true; }
    void loadView() override;

private:
    uint64_t pipetteActionType_ = 0;
    QPointer<VXAbstractButton> includedColorsPipette_, excludedColorsPipette_;
    ns::Observation hotSpotObservation_;
};
