/*
 * Builds analytics events from a key and an optional label, and hands them out as shared pointers
 * of the class the caller asked for. A call to eventKeyed goes through eventKeyedAs to resolve,
 * whose result is either a set of fields or nothing; the fields are then copied into a new object
 * of the requested class. VXTrackUserActionOf passes the concrete class down, so the same path
 * serves each subclass. Builders may give null, which the static fire accepts. The structs at the
 * end hold no state and only return fixed strings.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/VXServices/VXAnalytics.h"

// One user action reported to the analytics service: the event key and the screen, category,
// action and label under which the service files it. Screen, category and action come from the
// bundle resource "AnalyticsProperties"; a key without an entry there is not reported. Building
// goes through the class operations of the subclasses below; fire() sends.
class VXTrackUserAction : public VXUserTracking {
public:
    using Text = std::optional<std::string>;

    // Public because std::make_shared in eventKeyedAs constructs through it, and the subclasses
    // inherit it with their using declarations. The last four parameters share one type, so
    // swapping two of them still compiles; keep their order equal to the argument order in
    // eventKeyedAs.
    VXTrackUserAction(std::string displayName, Text screen, Text category, Text action, Text label);

    // For an action made by eventKeyedAs this is the event key itself.
    std::string displayName() const override { return displayName_; }
    Text screen() const override { return screen_; }
    Text category() const override { return category_; }
    Text action() const override { return action_; }
    Text label() const override { return label_; }
    // Passing std::nullopt through these setters clears the field, which is not the same state as
    // an empty string.
    void setScreen(Text v) { screen_ = std::move(v); }
    void setCategory(Text v) { category_ = std::move(v); }
    void setAction(Text v) { action_ = std::move(v); }
    void setLabel(Text v) { label_ = std::move(v); }

    // Needs an existing object, so the result of a builder must be checked for null before calling
    // this; the static overload does that check.
    void fire() const;
    // An action that was not built sends nothing.
    static void fire(const std::shared_ptr<const VXTrackUserAction>& action) {
        // A builder's result can go straight in, even for a key that resolve does not know.
        if (action) action->fire();
    }

    // The default label is an absent value, not an empty string. The result is of the base class;
    // the subclasses hide this function with one that returns their own type.
    static std::shared_ptr<VXTrackUserAction> eventKeyed(const std::string& key, const Text& label = {}) {
        return eventKeyedAs<VXTrackUserAction>(key, label);
    }
    // The process-wide overrides of one key, made on first request; null for an empty key.
    // Fields set on it take the place of the configuration's for that key from then on.
    static std::shared_ptr<VXTrackUserAction> appearanceForEventKeyed(const std::string& key);
    // "AnalyticsProperties", read once per process: event key → {"vx_screen", "vx_category",
    // "vx_action", "vx_label"}.
    static const ns::Dictionary& configuration();
    // The next request reads the resource again (a test that changes the bundle).
    static void forgetConfiguration();

protected:
    // T must derive from this class and be constructible from a key and four Text values. A
    // subclass that leaves out the inherited constructors fails to compile here once its
    // eventKeyed is used.
    template <class T>
    static std::shared_ptr<T> eventKeyedAs(const std::string& key, const Text& label) {
        // The result is a base-class value whatever T is, so its private fields can be read here,
        // inside the base class.
        auto fields = resolve(key, label);
        // Null is the one sign of failure; nothing is thrown and no half-filled action is made.
        if (!fields) return nullptr;
        // The key goes in as the display name, while the other four values come from the resolved
        // fields, label included.
        return std::make_shared<T>(key, fields->screen_, fields->category_, fields->action_, fields->label_);
    }

private:
    // Returns the action by value inside std::optional, so this class must stay concrete: a new
    // pure virtual function in VXUserTracking without an override here would break it.
    static std::optional<VXTrackUserAction> resolve(const std::string& key, const Text& label);

    std::string displayName_;
    Text screen_, category_, action_, label_;
};

// Gives a subclass its own building operations, so that they make actions of that class.
template <class Self>
class VXTrackUserActionOf : public VXTrackUserAction {
public:
    using VXTrackUserAction::VXTrackUserAction;
    // Hides the base function of the same name. Without it, calling eventKeyed on a subclass would
    // give a pointer to VXTrackUserAction and lose the subclass type.
    static std::shared_ptr<Self> eventKeyed(const std::string& key, const Text& label = {}) {
        return eventKeyedAs<Self>(key, label);
    }
};

// Passes itself as Self, so eventKeyed called on this class returns a pointer to
// VXAppLaunchAction. A new kind of action follows the same pattern, including the using line for
// the constructors.
class VXAppLaunchAction : public VXTrackUserActionOf<VXAppLaunchAction> {
public:
    using VXTrackUserActionOf::VXTrackUserActionOf;
    // The key must match the entry in the configuration character for character, spaces and
    // underscores included.
    static constexpr const char* kLaunchEventKey = "Load IS_At Launch_App Launched";
    static std::shared_ptr<VXAppLaunchAction> standaloneExecution();
    // Takes a plain string, so the compiler does not hold callers to the texts in
    // VXTrackedAppLaunchMode.
    static std::shared_ptr<VXAppLaunchAction> executedAsPluginNamed(const std::string& launchMode);
    static std::shared_ptr<VXAppLaunchAction> openSampleImage();
};

class VXEditImageScreenAction : public VXTrackUserActionOf<VXEditImageScreenAction> {
public:
    using VXTrackUserActionOf::VXTrackUserActionOf;
    using Ptr = std::shared_ptr<VXEditImageScreenAction>;
    // Also a lookup key: changing the text here without the configuration entry leaves the key
    // unresolved.
    static constexpr const char* kCropToolEventKey = "Edit IS_Topbar-Menu_Crop Tool";
    static Ptr startEditing();
    static Ptr exportToImage();
    static Ptr exportTo(const std::string& label);
    static Ptr presetSelected(const std::string& label);
    static Ptr presetCategorySelectied(const std::string& label);
    static Ptr cropToolEventWithLabel(const std::string& label);
    static Ptr cropToolApply();
    static Ptr cropToolCanceled();
    static Ptr usedPlugin(const std::string& label);
    static Ptr singleViewMode();
    static Ptr addCustomPresetPack(const std::string& label);
    static Ptr presetCreation();
    static Ptr filterReset(const std::string& label);
    static Ptr filterResetAll();
    static Ptr layerAdded(const std::string& label);
    static Ptr layerRemoved();
    static Ptr layerBlendSelection(const std::string& label);
    static Ptr luminosityMaskCreation();
    static Ptr gradientMaskEventWithLabel(const std::string& label);
    static Ptr gradientMaskApplied();
    static Ptr gradientMaskCancelled();
    static Ptr radialMaskEventWithLabel(const std::string& label);
    static Ptr radialMaskApplied();
    static Ptr radialMaskCancelled();
    static Ptr maskingBrushAppliedEventWithLabel(const std::string& label);
    static Ptr maskingBrushApplied();
    static Ptr maskingBrushCancelled();
    static Ptr transformEventWithLabel(const std::string& label);
    static Ptr transformApplied();
    static Ptr transformCancelled();
    static Ptr lensCorrectionEventWithLabel(const std::string& label);
    static Ptr lensCorrectionApplied();
    static Ptr lensCorrectionCancelled();
};

class VXGenericAction : public VXTrackUserActionOf<VXGenericAction> {
public:
    using VXTrackUserActionOf::VXTrackUserActionOf;
    using Ptr = std::shared_ptr<VXGenericAction>;
    static constexpr const char* kOpenImageEventKey = "Open Image";
    static constexpr const char* kBatchProcessingEventKey = "Batch Processing";
    static Ptr openImageAddingLabel(const std::string& label);
    // A bool can only tell two cases apart; the undefined case has its own builder below.
    static Ptr openImageInRAW(bool raw);
    static Ptr openImageInRAWUndefined();
    static Ptr batchProcessingEventWithLabel(const std::string& label);
    // A second name for batchProcessingEventWithLabel; it forwards, so both give the same action.
    static Ptr batchProcessingWithLabel(const std::string& label) { return batchProcessingEventWithLabel(label); }
    static Ptr batchProcessingProcessed();
    static Ptr batchProcessingCanceled();
};

// Fixed label texts.
struct VXTrackedAppLaunchMode {
    static std::string asStandalone() { return "as Standalone"; }
    static std::string asPluginPhotoshop() { return "as Plugin - Photoshop"; }
    static std::string asPluginPhotoshopElements() { return "PSElementsPlugin"; }
    static std::string asPluginPhotos() { return "as Plugin - Photos"; }
    static std::string asPluginLightroom() { return "as Plugin - Lightroom"; }
    static std::string asPluginAperture() { return "as Plugin - Aperture"; }
};

// Each call returns a new string, so a caller may change or keep its copy freely.
struct VXTrackedEventLabel {
    static std::string nonRAW() { return "non-RAW"; }
    static std::string raw() { return "RAW"; }
    static std::string processed() { return "Processed"; }
    static std::string canceled() { return "Canceled"; }
    static std::string openSampleImage() { return "Open Sample Image"; }
    static std::string apply() { return "Apply"; }
    static std::string cancel() { return "Cancel"; }
    static std::string resetAll() { return "Reset All"; }
};

struct VXTrackedLayerName {
    static std::string adjustmentLayer() { return "New Adjustment Layer"; }
    static std::string imageLayer() { return "New Image Layer"; }
    static std::string originalImageLayer() { return "New Original Image Layer"; }
    static std::string hdrBrackerLayer() { return "New HDR Bracket Layer"; }
};

struct VXTrackedToolName {
    static std::string gradienMask() { return "Gradient Mask"; }
    static std::string radialMask() { return "Radial Mask"; }
    static std::string maskingBrush() { return "Masking Brush"; }
    static std::string luminosityMaskCreation() { return "Create Luminosity Mask"; }
    static std::string transform() { return "Transform"; }
    static std::string lensCorrection() { return "Lens Correction"; }
};

struct VXTrackedExportName {
    static std::string exportedToImage() { return "Exported To Image"; }
    static std::string shareToMail() { return "Share to Mail"; }
    static std::string shareToMessages() { return "Share to Messages"; }
    static std::string shareToTwitter() { return "Share to Twitter"; }
    static std::string shareToFacebook() { return "Share to Facebook"; }
    static std::string shareToFlickr() { return "Share to Flickr"; }
    static std::string shareToSmugMug() { return "Share to SmugMug"; }
    static std::string shareTo500px() { return "Share to 500px"; }
};

struct VXTrackedPluginName {
    static std::string velmora() { return "Velmora"; }
    static std::string vividor() { return "Vividor"; }
    static std::string chromell() { return "Chromell"; }
    static std::string mendrix() { return "Mendrix"; }
    static std::string glintfold() { return "Glintfold"; }
    static std::string sharplet() { return "Sharplet"; }
    static std::string hushlen() { return "Hushlen"; }
};
