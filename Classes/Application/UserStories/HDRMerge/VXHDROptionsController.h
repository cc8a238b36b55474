#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/HDRMerge/VXHDRUrlsByEvsProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"

class VXASuperPopoverController;
class VXButton;
class VXHDRMergeSettingsController;
class VXHDRSettings;

// The settings bar of the merge dialog: the alignment toggle for a bracket set, the single-image
// tone-mapping toggle for one photo, and the Options button with its popover. It owns the
// settings object that Create hands on. Main thread.
class VXHDROptionsController : public VXViewController, public VXHDRUrlsByEvsProtocol {
public:
    static std::shared_ptr<VXHDROptionsController> hdrOptionsControllerWithURLs(const std::vector<ns::URL>& urls);
    ~VXHDROptionsController() override;

    std::weak_ptr<VXHDRUrlsByEvsProtocol> delegate;

    const std::vector<ns::URL>& urls() const { return urls_; }
    // Every call is a new list: the reference goes to the middle bracket and the popover content
    // is rebuilt for it on the next opening.
    void setUrls(const std::vector<ns::URL>& urls);

    // Made on first use from the stored settings, amount 1, reference the middle bracket.
    const std::shared_ptr<VXHDRSettings>& hdrSettingsModel();
    void setHdrSettingsModel(const std::shared_ptr<VXHDRSettings>& settings);

    void updateUI();
    void validateAlignment();
    void onAlignmentButton();
    void onToneMappingButton();
    void onOptionButton(VXButton* sender);

    const std::shared_ptr<VXHDRMergeSettingsController>& hdrSettingsController();
    bool hasSettingsController() const { return settingsController_ != nullptr; }
    VXASuperPopoverController* popoverController() const { return popover_.get(); }

    std::optional<float> evForURL(const ns::URL& url) const override;

    VXButton* optionsButton() const { return optionsButton_; }
    VXButton* alignmentButton() const { return alignmentButton_; }
    VXButton* toneMappingButton() const { return toneMappingButton_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXHDROptionsController() = default;

    std::vector<ns::URL> urls_;
    std::shared_ptr<VXHDRSettings> settings_;
    std::shared_ptr<VXHDRMergeSettingsController> settingsController_;
    std::unique_ptr<VXASuperPopoverController> popover_;
    QPointer<VXButton> optionsButton_, alignmentButton_, toneMappingButton_;
};
