#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"

class VXASuperMenu;
class VXHistoryManagerProtocol;

// The body of a look-up-table filter: a button whose menu chooses the table (a file from disk,
// the download page, the recent files and the built-in tables) and the amount, contrast and
// saturation sliders. Resting on a recent or built-in entry previews it in the history's
// temporary mode; closing the menu without a choice takes the preview back. The chosen file is
// copied into the document's resources and named in the "Texture" parameter. Main thread only.
class VXLUTMappingEffectViewController : public VXCustomEffectViewController {
public:
    static constexpr double kHeight = 112;
    static constexpr const char* kRecentPathsKey = "VXLUTMappingRecentLutPathsKey";
    static constexpr const char* kLastFolderKey = "VXLUTMappingParamDirURLKey";
    // The web page of downloadable tables, in "ExternalProperties.plist".
    static constexpr const char* kDownloadLinkKey = "VXLUTMappingDownloadLutFiles";
    static constexpr std::size_t kMaxRecentLuts = 5;

    ~VXLUTMappingEffectViewController() override;

    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;
    void configureView();
    void updateUI();

    void onChooseLut();
    void loadLutFileAction();
    void downloadLutFilesAction();
    void recentLutSelectedAction(int64_t tag);
    void recentLutHighlightedAction(int64_t tag);
    void bundleLutSelectedAction(int64_t tag);
    void bundleLutHighlightedAction(int64_t tag);
    // Copies the file into the document and names it in the effect; a validated choice also
    // becomes the marked entry and the newest recent file. False when the file cannot be used:
    // the effect, the title, the mark and the recent files stay as they were.
    bool selectLutWithPath(const std::string& path, bool validateMenu = true);
    const std::shared_ptr<VXASuperMenu>& chooseLutMenu();

    static std::vector<std::string> bundleLutPaths();
    static std::string recentLutPlistPath();
    static ns::Dictionary recentLutProperties();
    static void setRecentLutProperties(const ns::Dictionary& properties);
    static std::vector<std::string> recentLutPaths();
    static void validateRecentLutPaths();
    static void addRecentLutPath(const std::string& path);

    void effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary&) override { updateUI(); }
    void effectViewModelEffectDidResetParams(VXEffectViewModel&) override;

    VXButton* chooseLutButton() const { return chooseLutButton_; }
    VXVelmoraSliderView* amountSlider() const { return amountSlider_; }
    const std::string& selectedLutPath() const { return selectedLutPath_; }
    bool recentLutSelected() const { return recentLutSelected_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<VXIPParameter> parameter(const std::string& identifier) const;
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const;
    void configureSlider(VXVelmoraSliderView* slider, const std::shared_ptr<VXIPParameter>& parameter);

    bool recentLutSelected_ = false;
    QPointer<VXVelmoraSliderView> amountSlider_, zoomSlider_, contrastSlider_, saturationSlider_;
    QPointer<VXButton> chooseLutButton_;
    ParamDict parametersDictionary_;
    std::shared_ptr<VXASuperMenu> chooseLutMenu_;
    std::string selectedLutPath_;
    std::weak_ptr<VXIPEffect> shownEffect_;
};
