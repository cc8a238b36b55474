#pragma once

#include <string>

// The names the controllers of the editing window share through the default notification
// center, the user-defaults keys of the window frame and the keys of mode transitions. Each
// value is its own name.
#define VX_NAME(n) inline constexpr const char* n = #n;

// document model
VX_NAME(kVXMainModelOriginalImageNameDidChange)
VX_NAME(kVXMainModelCatalogDidAddDocumentNotification)
VX_NAME(kVXDocumentDidLoad)
// preview
VX_NAME(kVXPreviewConfigureOriginalImageNotification)
VX_NAME(kVXPreviewDidSelectedZoomNotification)
// The canvas zoom changed (object: the document).
inline constexpr const char* VXZoomChangeNotification = "VXZoomChangeNotification";
// tool bar
VX_NAME(kVXToolbarUpdateNotification)
VX_NAME(kVXToolbarEffectControllerNotification)
VX_NAME(kVXToolbarCreateNewPresetNotification)
VX_NAME(kVXToolbarFocusAreaAppearanceNotification)
VX_NAME(kVXToolbarFocusAreaRegionDidChangeNotification)
// top bar
VX_NAME(kVXTopbarPresetsVisibleChangeStateNotification)
VX_NAME(kVXTopbarAdjustersVisibleChangeStateNotification)
VX_NAME(kVXTopbarQuickCompareNotification)
VX_NAME(kVXTopbarCompareNotification)
VX_NAME(kVXTopbarHistoryOpenNotification)
VX_NAME(kVXTopbarHistoryCloseNotification)
// mode transitions and their userInfo keys
VX_NAME(kVXTransitStartNotification)
VX_NAME(kVXTransitChangeCheckNotification)
VX_NAME(kVXTransitHideSubbarNotification)
VX_NAME(kVXTransitPreEscapeNotification)
VX_NAME(kVXTransitPostEscapeNotification)
VX_NAME(kVXTransitPreEnterNotification)
VX_NAME(kVXTransitPostEnterNotification)
VX_NAME(kVXTransitEndNotification)
VX_NAME(kVXForceShowSubbar)
VX_NAME(kVXFromMode)
VX_NAME(kVXCurrentMode)
VX_NAME(kVXToMode)
VX_NAME(kVXApplyMode)
// main view: posted with the document as object when a presets-bar animation has ended, and
// each time the adjustment panel's visibility has been applied
inline constexpr const char* VXPresetsPanelDidChangeVisibilityNotification =
    "VXPresetsPanelDidChangeVisibilityNotification";
inline constexpr const char* VXAdjustPanelDidChangeVisibilityNotification =
    "VXAdjustPanelDidChangeVisibilityNotification";
// option bars
// Posted by the brush control with the document's clone-and-stamp settings as object when a
// preset is chosen; the canvas, which sits below the bars, listens.
VX_NAME(kVXBrushControlPresetButtonPressedNotification)
// app state
VX_NAME(kVXAppStateShowInfoChangeNotification)
VX_NAME(kVXClippedPixelsModeDidChangeNotification)
VX_NAME(kVXImageFullScreenDidChangeNotification)
VX_NAME(kVXFilterCatalogDidChangeVisibility)
VX_NAME(kVXWorkingProcessorDidChange)
VX_NAME(kVXAnimatingStatusDidChange)
// The File-menu validation flag changed (the key it is observed by).
inline constexpr const char* kVXFileMenuValidationFlagKey = "fileMenuValidationFlag";
// focus blur, and the keys of the control's user info
VX_NAME(kVXFocusBlurEffectNeededHideNotification)
VX_NAME(kVXFocusBlurUserInfoRootKey)
VX_NAME(kVXFocusBlurUserInfoTiltKey)
VX_NAME(kVXFocusBlurUserInfoInnerRadiusKey)
VX_NAME(kVXFocusBlurUserInfoOuterRadiusKey)
VX_NAME(kVXFocusBlurUserInfoAspectRatioKey)
VX_NAME(kVXFocusBlurUserInfoRelativeOriginXKey)
VX_NAME(kVXFocusBlurUserInfoRelativeOriginYKey)
VX_NAME(kVXFocusBlurUserInfoInvertedKey)
// the gradient controls' keyboard steps and moves (posted by the menu reactions)
VX_NAME(kVXChangeGradientSize)
VX_NAME(kVXChangeGradientRotate)
VX_NAME(kVXGradientMoveMask)
VX_NAME(kVXChangeRadialGradientSize)
VX_NAME(kVXChangeRadialGradientFeather)
VX_NAME(kVXChangeRadialGradientRotate)
VX_NAME(kVXChangeRadialGradientHeight)
VX_NAME(kVXChangeRadialGradientWidth)
VX_NAME(kVXRadialGradientMoveMask)
// the presets bar's keyboard commands and their user-info keys
VX_NAME(kVXPresetAmountDidChangeNotification)
VX_NAME(kVXPresetAmountDidResetNotification)
VX_NAME(kVXNotificationPresetIndex)
VX_NAME(kVXNotificationPresetGroupID)
// window frame (user-defaults keys)
VX_NAME(kVXFirstLaunchKey)
VX_NAME(kVXCachedWindowSizeKey)
VX_NAME(kVXWindowSizeBeforeCloseKey)
// brush
VX_NAME(kVXBrushSettingsStateDidChangeNotification)
VX_NAME(kVXBrushSettingsShowMaskDidChangeNotification)
VX_NAME(kVXBrushSettingsDidChangeNotification)
// erase
VX_NAME(kVXEraseSettingsModeDidChangeNotification)
// clone and stamp (object: the settings); these names carry no "k"
inline constexpr const char* kVXCloneAndStampBrushRadiusDidChange = "VXCloneAndStampBrushRadiusDidChange";
inline constexpr const char* kVXCloneAndStampSoftnessDidChange = "VXCloneAndStampSoftnessDidChange";
inline constexpr const char* kVXCloneAndStampOpacityDidChange = "VXCloneAndStampOpacityDidChange";
inline constexpr const char* kVXCloneAndStampEraseModeDidChange = "VXCloneAndStampEraseModeDidChange";
inline constexpr const char* kVXCloneAndStampHandModeDidChange = "VXCloneAndStampHandModeDidChange";
inline constexpr const char* kVXCloneAndStampDidApply = "VXCloneAndStampDidApply";
// free transform (object: the settings); the lock's name is spelled so
inline constexpr const char* kVXTransformSettingsDidChangeNotification = "VXTransformSettingsDidChangeNotification";
inline constexpr const char* kVXTransformSettingsLockStatusDidChange = "VXTransformSEttingsLockStatusDidChange";
inline constexpr const char* kVXTransformVCDidChangeParam = "VXTransformVCDidChangeParam";
// A tool's cursor changed (object: the tool's settings).
inline constexpr const char* VXCursorDidChangeNotification = "VXCursorDidChangeNotification";
VX_NAME(kVXEraseSettingsModeNeedInvalidateCursorNotification)
VX_NAME(kVXEraseSettingsHandModeDidChangeNotification)
VX_NAME(kVXErasingDidEndNotification)
VX_NAME(kVXTouchBarEraseEraseNotification)
// denoise
VX_NAME(kVXDenoisePresetChangedNotification)
// crop
VX_NAME(kVXCropDescriptionDidModifyNotification)
VX_NAME(kVXCropResetNotification)
// The crop's parameters changed (object: the crop settings), posted by the crop bar, the menu
// reactions and the canvas; this name carries no "k".
inline constexpr const char* kVXCropDescParamDidChangeNotification = "VXCropDescParamDidChangeNotification";
// masks
VX_NAME(kVXMaskChangeModeNotification)
VX_NAME(kVXRadialGradientToolDidInvertNotification)
VX_NAME(kVXRadialGradientMaskClearNotification)
VX_NAME(kVXResetToInitialMaskNotification)
// keys
VX_NAME(kVXKeyTABDidClickNotification)
VX_NAME(VXKeyLeftOrRightArrowDidPressNotification)
VX_NAME(VXKeyUpOrDownArrowDidPressNotification)
VX_NAME(VXKeySemicolonDidPressNotification)
VX_NAME(VXKeyBackslashDidPressNotification)
VX_NAME(kVXNotificationUserInfo)
VX_NAME(VXNotificationUserInfoNSEventKeyCode)
// touch bar
VX_NAME(kVXTouchBarTransformApplyNotification)
VX_NAME(kVXTouchBarTransformResetNotification)
VX_NAME(kVXTouchBarCropApplyNotification)
VX_NAME(kVXTouchBarCloneApplyNotification)
VX_NAME(kVXTouchBarEraseApplyNotification)
VX_NAME(kVXTouchBarDenoiseApplyNotification)
VX_NAME(kVXTouchBarShowPresetsNotification)
VX_NAME(kVXTouchBarShowAdjustersNotification)
VX_NAME(kVXTouchBarDenoisePresetSelectedNotification)
// filter tools
VX_NAME(kVXPipetHotSpotNotification)
VX_NAME(kVXVignetteOffsetNotification)
// onboarding
VX_NAME(kVXOnboardingAutoCompleteNotification)
// filters
VX_NAME(kVXCollapseAllFiltersNotification)
VX_NAME(kVXExpandAllFiltersNotification)
VX_NAME(kVXSliderViewHighlightedNotification)
VX_NAME(kVXScrollToEffectNotification)
VX_NAME(kVXChangeEffectTabGroup)
// HDR
VX_NAME(kVXCreateHDRNotification)

#undef VX_NAME

// The names of the document's own notifications.
// Posted with the document as object when its processed thumbnail is another picture.
inline constexpr const char* kVXProcessedThumbnailDidChange = "kVXProcessedThumbnailDidChange";
// Posted with the document as object when its history manager (its own or the alternate one)
// changes.
inline constexpr const char* VXMainModelDidChangeHistoryManagerNotification =
    "VXMainModelDidChangeHistoryManagerNotification";

class VXDocumentNotification {
public:
    static std::string didChangeImageProcessor() { return "VXDocumentNotificationDidChangeImageProcessor"; }
    static std::string didChangeImageProcessorWrapper() { return "VXDocumentNotificationDidChangeImageProcessorWrapper"; }
    static std::string loadStarted() { return "VXDocumentNotificationLoadStarted"; }
    static std::string loadCancelled() { return "VXDocumentNotificationLoadCancelled"; }
    static std::string loadCompleted() { return kVXDocumentDidLoad; }
};
