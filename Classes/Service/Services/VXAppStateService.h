#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <source_location>
#include <string>

#include "Classes/Service/Services/VXActiveFilterModel.h"
#include "Classes/Service/Services/VXAppStateHelper.h"
#include "Classes/Service/Services/VXImageOrientationModel.h"
#include "Classes/Service/Services/VXOverlayPixelsManager.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Classes/Service/Services/VXVelDebugModel.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

#include "Classes/Service/Services/VXAppStateProtocol.h"
#include "Classes/Service/Services/VXModeService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Value.h"

// The mode state machine of one document window. A transition runs its steps (change check,
// pre-escape, post-escape, pre-enter, post-enter, end), each announced with the app state as the
// notification's object; any participant may hold it while it finishes its work, and the next
// step begins when the last hold is given back. Main thread only.
// Posted with the app state as object: the presets bar is to show its groups' popover; the
// cropped background the erase tool works on has become valid; the cropped low-resolution image
// is to be rendered again as soon as possible.
inline constexpr const char* VXPresetsShowGroupsPopoverNotification = "VXPresetsShowGroupsPopoverNotification";
inline constexpr const char* VXCroppedBackgroundDidBecomeValidNotification =
    "VXCroppedBackgroundDidBecomeValidNotification";
inline constexpr const char* VXCroppedLowResShouldBeUpdatedNotification = "VXCroppedLowResShouldBeUpdatedNotification";

// The document hears the panels' marks through this and hands them to its reaction.
class VXAppStateDelegateProtocol {
public:
    virtual ~VXAppStateDelegateProtocol() = default;
    virtual void reactionMark(int64_t mark) = 0;
};

class VXAppStateEventMonitor;

class VXAppStateService : public VXAppStateProtocol {
public:
    VXAppStateService();
    ~VXAppStateService() override;
    VXAppStateService(const VXAppStateService&) = delete;
    VXAppStateService& operator=(const VXAppStateService&) = delete;

    void transitStart(VXMode mode) override;
    void transitStartWithRelease(VXMode mode) override;
    void transitRetain(const std::string& label) override;
    void transitRelease(const std::string& label) override;
    // A hold on the running transition, taken only while one runs; the answer says whether it
    // was taken, so that only a hold that counted is given back: a fade that outlives its
    // transition must not release a hold of the next one.
    bool transitRetainIfRunning(const std::string& label);
    static void transitReleaseIfHeld(const std::weak_ptr<VXAppStateService>& state, bool held,
                                     const std::string& label);
    void transitCancel() override { needCancel_ = true; }
    void transitRevert();
    void onSubbarApplyOrCancel(bool apply);
    // Sets the mode and records it, with no step and no notification.
    void forceTransit(VXMode mode);

    VXMode currentMode() const override { return currentMode_; }
    VXMode fromMode() const override { return fromMode_; }
    VXMode toMode() const override { return toMode_; }
    uint64_t transitStep() const { return transitStep_; }
    int64_t transitCount() const { return transitCount_; }
    bool isApplyingModeChanges() const { return needApply_; }
    bool needCancel() const { return needCancel_; }
    bool isCurrentMode(const VXModes& modes) const { return isMode(currentMode_, modes); }
    bool isFromMode(const VXModes& modes) const { return isMode(fromMode_, modes); }
    bool isToMode(const VXModes& modes) const { return isMode(toMode_, modes); }
    static bool isMode(VXMode mode, const VXModes& modes);
    VXModeService& modeService() { return modeService_; }
    const VXModeService& modeService() const { return modeService_; }

    // Panels. Each change is announced; the visibility of the histogram, the layers, the presets
    // and the adjusters is also reported to the delegate as its command's mark.
    bool isHistogramVisible() const { return histogramVisible_; }
    void setHistogramVisible(bool visible);
    bool isLayersVisible() const { return layersVisible_; }
    void setLayersVisible(bool visible);
    bool isPresetsVisible() const { return presetsVisible_; }
    virtual void setPresetsVisible(bool visible) { setPresetsVisible(visible, false); }
    virtual void setPresetsVisible(bool visible, bool saveToDefaults);
    bool isAdjustersVisible() const { return adjustersVisible_; }
    virtual void setAdjustersVisible(bool visible) { setAdjustersVisible(visible, false); }
    virtual void setAdjustersVisible(bool visible, bool saveToDefaults);
    bool isImageInfoAvailable() const { return imageInfoAvailable_; }
    void setImageInfoAvailable(bool available) { setImageInfoAvailable(available, false); }
    void setImageInfoAvailable(bool available, bool saveToDefaults);
    bool isSingleViewMode() const { return singleViewMode_; }
    void setSingleViewMode(bool on);
    void collapseAllFilters();
    void expandAllFilters();
    bool isFilterCatalogVisible() const { return filterCatalogVisible_; }
    virtual void setFilterCatalogVisible(bool visible);
    bool savedAdjustersVisibility() const { return savedAdjustersVisibility_; }
    bool savedPresetsVisibility() const { return savedPresetsVisibility_; }
    VXAppStateHelper& panelsStateManager() { return panelsStateManager_; }

    // Preview and window.
    bool compareEnabled() const { return compareEnabled_ && !quickCompareEnabled_; }
    void setCompareEnabled(bool enabled);
    bool quickCompareEnabled() const { return quickCompareEnabled_; }
    void setQuickCompareEnabled(bool enabled);
    bool isImageFullScreen() const { return imageFullScreen_; }
    void setImageFullScreen(bool fullScreen);
    bool isAnimating() const { return animating_; }
    void setAnimating(bool animating);
    void zoomWithType(int64_t type);
    void zoomWithType(int64_t type, bool animated);
    void zoomWithPercent(double percent);
    void undoManagerWithType(int64_t) {}
    void createNewPreset();
    void focusAreaWithConfiguration(const ns::Dictionary& configuration);
    void focusAreaDidChange(const ns::Dictionary& region);
    void gradientToolAddModeButtonClicked();
    void gradientToolSubtractModeButtonClicked();
    void radialGradientToolInvertButtonClicked();
    // These four may be called from any thread; their notifications arrive on the main thread.
    void configureWithOriginalImage(const ns::Value& image);
    void setCroppedLowResShouldBeUpdated(bool);
    bool isCroppedBackgroundValid() const { return croppedBackgroundValid_; }
    void setCroppedBackgroundValid(bool valid);
    const std::shared_ptr<VXImageProcessorProtocol>& workingProcessor() const { return workingProcessor_; }
    void setWorkingProcessor(std::shared_ptr<VXImageProcessorProtocol> processor);

    // Clipped pixels: cold are the shadows, hot the highlights; both stay off while the mode
    // has no clipping display.
    bool isClippedPixelsShown() const { return coldPixelsShown_ || hotPixelsShown_; }
    void setClippedPixelsShown(bool shown);
    bool coldPixelsShown() const { return coldPixelsShown_; }
    void setColdPixelsShown(bool shown);
    bool hotPixelsShown() const { return hotPixelsShown_; }
    void setHotPixelsShown(bool shown);
    bool isClippedPixelsModeAvailable() const { return clippedPixelsModeAvailable_; }
    virtual void setClippedPixelsModeAvailable(bool available);

    // Tool settings, made on first use and kept.
    virtual VXBrushSettings& brushSettings();
    VXCropModeSettings& cropModeSettings();
    virtual VXEraseSettings& eraseSettings();
    VXDenoiseSettings& denoiseSettings();
    VXTransformSettings& transformSettings();
    VXCloneAndStampSettings& cloneAndStampSettings();
    const std::shared_ptr<VXFilterSettingsProtocol>& currentModeFilterSettings() const { return currentModeFilterSettings_; }
    void setCurrentModeFilterSettings(std::shared_ptr<VXFilterSettingsProtocol> s) { currentModeFilterSettings_ = std::move(s); }
    VXPipetSettings* pipetSettings() const { return filterSettingsAs<VXPipetSettings>(); }
    VXVignetteSettings* vignetteSettings() const { return filterSettingsAs<VXVignetteSettings>(); }
    VXBiColorSettings* biColorSettings() const { return filterSettingsAs<VXBiColorSettings>(); }
    VXAdjustableGradientSettings* adjustableGradientSettings() const { return filterSettingsAs<VXAdjustableGradientSettings>(); }
    VXSunLightRaysSettings* sunLightRaysSettings() const { return filterSettingsAs<VXSunLightRaysSettings>(); }
    VXDodgeBurnSettings* dodgeBurnSettings() const { return filterSettingsAs<VXDodgeBurnSettings>(); }

    // The window's small models, made with the app state.
    const std::shared_ptr<VXImageOrientationModel>& imageOrientationModel() const { return imageOrientationModel_; }
    const std::shared_ptr<VXActiveFilterModel>& activeFilterModel() const { return activeFilterModel_; }
    VXOverlayPixelsManager& overlayPixelsManager() { return *overlayPixelsManager_; }
    // The preview tuning of this document, made (and read from the defaults) on first use.
    const std::shared_ptr<VXVelDebugModel>& debugModel() {
        if (!debugModel_) debugModel_ = std::make_shared<VXVelDebugModel>();
        return debugModel_;
    }

    // A modifier change or a pen's proximity goes to the tool of the mode (brush or erase).
    void flagsChanged(const ns::Event& event);
    void proximityChanged(const ns::Event& event);

    // The level chosen on the onboarding screen (0: none pending) and the panels it opens with.
    int64_t userLevel() const { return userLevel_; }
    void setUserLevel(int64_t level) { userLevel_ = level; }
    void adjustPanelsForUserLevels();
    // Where the default workspace is written; until the workspace service is there, it says so.
    std::function<void(const std::string&)> saveDefaultWorkspaceByIdentifier;

    // Takes over another document's panels; its mode becomes the one to go to.
    void syncWith(const VXAppStateService& other);

    VXAppStateDelegateProtocol* delegate() const { return delegate_; }
    // Not owned: the document owns this app state.
    void setDelegate(VXAppStateDelegateProtocol* delegate) { delegate_ = delegate; }
    QWidget* currentWindow() const { return currentWindow_; }
    void setCurrentWindow(QWidget* window) { currentWindow_ = window; }

    // Plain values other parts keep here.
    bool fitToScreen = false;
    bool zoomInAvailable = false;
    bool zoomOutAvailable = false;
    double imageScale = 0.0;
    bool shouldFitReconfiguredImageToScreen = false;
    int64_t selectedBackgroundColorIdx = std::numeric_limits<int64_t>::max();
    bool fileMenuValidationFlag = false;
    // Writes the flag and, when it changes, posts a notification named after it
    // (kVXFileMenuValidationFlagKey) with the app state as object.
    void setFileMenuValidationFlag(bool flag);
    bool needValidatePresetGroup = false;
    bool optionKeyPressed = false;

private:
    void nextStep();
    void post(const char* name, const ns::Dictionary& userInfo);
    ns::Dictionary modesInfo() const;
    void restorePanels();
    void applyUserLevel();
    void mark(int64_t mark);
    template <class T>
    T* filterSettingsAs() const {
        return dynamic_cast<T*>(currentModeFilterSettings_.get());
    }

    VXMode currentMode_ = VXModeUnknown;
    VXMode fromMode_ = VXModeUnknown;
    VXMode toMode_ = VXModeUnknown;
    uint64_t transitStep_ = 0;
    int64_t transitCount_ = 0;
    bool needApply_ = false;
    bool applyChosen_ = false;
    bool needCancel_ = false;
    bool allNotificationSended_ = true;
    VXAppStateHelper panelsStateManager_;
    bool histogramVisible_ = true;
    bool layersVisible_ = true;
    bool adjustersVisible_ = true;
    bool presetsVisible_ = true;
    bool imageInfoAvailable_ = true;
    bool singleViewMode_ = false;
    bool filterCatalogVisible_ = false;
    bool savedAdjustersVisibility_ = true;
    bool savedPresetsVisibility_ = true;
    bool compareEnabled_ = false;
    bool quickCompareEnabled_ = false;
    bool imageFullScreen_ = false;
    bool animating_ = false;
    bool croppedBackgroundValid_ = false;
    bool clippedPixelsModeAvailable_ = false;
    bool coldPixelsShown_ = false;
    bool hotPixelsShown_ = false;
    bool savedColdPixelsShown_ = false;
    bool savedHotPixelsShown_ = false;
    int64_t userLevel_ = 0;
    std::shared_ptr<VXImageProcessorProtocol> workingProcessor_;
    std::unique_ptr<VXBrushSettings> brushSettings_;
    // Shared: the crop descriptions it holds point back at it.
    std::shared_ptr<VXCropModeSettings> cropModeSettings_;
    std::unique_ptr<VXEraseSettings> eraseSettings_;
    std::unique_ptr<VXDenoiseSettings> denoiseSettings_;
    std::unique_ptr<VXTransformSettings> transformSettings_;
    std::unique_ptr<VXCloneAndStampSettings> cloneAndStampSettings_;
    std::shared_ptr<VXFilterSettingsProtocol> currentModeFilterSettings_;
    VXAppStateDelegateProtocol* delegate_ = nullptr;
    QPointer<QWidget> currentWindow_;
    std::unique_ptr<VXAppStateEventMonitor> eventMonitor_;
    std::shared_ptr<VXImageOrientationModel> imageOrientationModel_ = std::make_shared<VXImageOrientationModel>();
    std::shared_ptr<VXActiveFilterModel> activeFilterModel_ = std::make_shared<VXActiveFilterModel>();
    std::unique_ptr<VXOverlayPixelsManager> overlayPixelsManager_ = std::make_unique<VXOverlayPixelsManager>();
    VXModeService modeService_;
    std::shared_ptr<VXVelDebugModel> debugModel_;
};

// The label of a hold: "[file function]:line" of the caller.
std::string vxTransitLabel(const std::source_location& where = std::source_location::current());
