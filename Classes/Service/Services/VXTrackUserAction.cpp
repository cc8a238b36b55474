/*
 * Builds analytics events and supplies the texts they are sent with. The named factories turn a
 * user action into an event key, some with a label. resolve then combines three sources for a key:
 * the label of the call, the shared appearance object registered for that key, and the entry in a
 * property list that configuration loads on demand. The property list and the registry are shared
 * by the whole process, each behind its own mutex.
 */
#include "Classes/Service/Services/VXTrackUserAction.h"

#include <map>
#include <mutex>
#include <optional>

#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"

namespace {

// Gives no text both when the key is absent and when its value is not a string. That differs from
// an empty string, which counts as a configured text.
VXTrackUserAction::Text textFor(const ns::Dictionary& entry, const char* key) {
    const ns::Value* v = ns::find(entry, key);
    if (v && v->asString()) return *v->asString();
    return std::nullopt;
}

// Guards only the lookup and insertion in the appearance registry, not the appearance objects
// handed out from it.
std::mutex gAppearanceMutex;

}  // namespace

VXTrackUserAction::VXTrackUserAction(std::string displayName, Text screen, Text category, Text action, Text label)
    : displayName_(std::move(displayName)),
      screen_(std::move(screen)),
      category_(std::move(category)),
      action_(std::move(action)),
      label_(std::move(label)) {}

// Sends the event as it stands; the texts are not resolved here.
void VXTrackUserAction::fire() const { VXAnalytics::send(*this); }

// Kept once found; asked before the bundle has the file (an early call, a test's bare bundle),
// it is looked up again next time rather than cached empty for the rest of the process.
namespace {
// Guards both the loaded dictionary and the flag for the message, which have to change together.
std::mutex gConfigurationMutex;
// Empty means not loaded yet, which is distinct from a loaded dictionary without entries.
std::optional<ns::Dictionary> gConfiguration;
bool gToldMissing = false;
}  // namespace

const ns::Dictionary& VXTrackUserAction::configuration() {
    // Static because the function returns a reference, which must stay valid after the call.
    static const ns::Dictionary none;
    // Held while the file is read, so threads that ask at the same moment wait for one load
    // instead of each doing their own.
    std::lock_guard<std::mutex> lock(gConfigurationMutex);
    if (!gConfiguration)
        gConfiguration = VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "AnalyticsProperties");
    if (!gConfiguration && !gToldMissing) {
        // Said once: every event asks again, and each would say it again.
        gToldMissing = true;
        VXSLOG("AnalyticsProperties.plist is missing or unreadable in the application's resources: no analytics "
               "events are reported");
    }
    return gConfiguration ? *gConfiguration : none;
}

// Makes the next configuration call read the file again and allows the message about an absent
// file once more. References obtained from configuration earlier point into the dictionary dropped
// here, so they must not be used afterwards.
void VXTrackUserAction::forgetConfiguration() {
    std::lock_guard<std::mutex> lock(gConfigurationMutex);
    gConfiguration.reset();
    gToldMissing = false;
}

// Returns the one object shared by all requests for the key, created on first use. It starts with
// no screen, category, action or label, so it overrides nothing until one of them is filled in.
std::shared_ptr<VXTrackUserAction> VXTrackUserAction::appearanceForEventKeyed(const std::string& key) {
    if (key.empty()) return nullptr;
    static std::map<std::string, std::shared_ptr<VXTrackUserAction>> registry;
    std::lock_guard<std::mutex> lock(gAppearanceMutex);
    // Indexing inserts an empty pointer for a new key, which the next line fills while the lock is
    // still held. Two threads asking for the same new key therefore get the same object.
    auto& slot = registry[key];
    if (!slot) slot = std::make_shared<VXTrackUserAction>(key, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    return slot;
}

// Gives an event only for keys whose configuration entry is a dictionary; anything else yields
// nothing. Each text comes from the appearance if it has one, otherwise from the entry, and a
// label given by the caller goes before both. With "A" in the entry, "B" in the appearance and "C"
// from the caller the label is "C"; without the caller's it is "B", and without both it is "A".
std::optional<VXTrackUserAction> VXTrackUserAction::resolve(const std::string& key, const Text& label) {
    const ns::Value* entryValue = ns::find(configuration(), key);
    if (!entryValue || !entryValue->asDictionary()) return std::nullopt;
    const ns::Dictionary& entry = *entryValue->asDictionary();
    // The configuration lock was released when configuration returned, so the two mutexes are
    // never held together and cannot deadlock.
    const auto appearance = appearanceForEventKeyed(key);
    // Happens for an empty key, which has no appearance even if the configuration were to hold an
    // entry under it.
    if (!appearance) return std::nullopt;
    // Tests presence, not content: an empty string set on the appearance still hides the
    // configured text.
    const auto pick = [](const Text& own, Text configured) { return own ? own : configured; };
    return VXTrackUserAction(key, pick(appearance->screen(), textFor(entry, "vx_screen")),
                             pick(appearance->category(), textFor(entry, "vx_category")),
                             pick(appearance->action(), textFor(entry, "vx_action")),
                             label ? label : pick(appearance->label(), textFor(entry, "vx_label")));
}

// Launch.
std::shared_ptr<VXAppLaunchAction> VXAppLaunchAction::standaloneExecution() {
    // Standalone and plug-in launches share one event key and are told apart only by the label.
    return eventKeyed(kLaunchEventKey, VXTrackedAppLaunchMode::asStandalone());
}
std::shared_ptr<VXAppLaunchAction> VXAppLaunchAction::executedAsPluginNamed(const std::string& launchMode) {
    // The launch mode becomes the label unchanged.
    return eventKeyed(kLaunchEventKey, launchMode);
}
std::shared_ptr<VXAppLaunchAction> VXAppLaunchAction::openSampleImage() {
    return eventKeyed("Load IS_Welcome Screen_Open Sample Image");
}

// Editing.
using E = VXEditImageScreenAction;
// Key strings are identifiers, not display text. For a key given to resolve, a changed character
// means its configuration entry is no longer found.
E::Ptr E::startEditing() { return eventKeyed("Edit IS_Global_Start Editing"); }
// An export to an image file is the general export event with a fixed label, so both are counted
// under the same key.
E::Ptr E::exportToImage() { return exportTo(VXTrackedExportName::exportedToImage()); }
E::Ptr E::exportTo(const std::string& label) { return eventKeyed("Edit IS_Global_Export-Share", label); }
E::Ptr E::presetSelected(const std::string& label) { return eventKeyed("Edit IS_Presets Panel_Preset Selected", label); }
E::Ptr E::presetCategorySelectied(const std::string& label) {
    return eventKeyed("Edit IS_Presets Panel_Presets Category", label);
}
// Applying and cancelling share this key and differ in the label. The mask, brush, transform and
// lens correction events below follow the same pattern.
E::Ptr E::cropToolEventWithLabel(const std::string& label) { return eventKeyed(kCropToolEventKey, label); }
E::Ptr E::cropToolApply() { return cropToolEventWithLabel(VXTrackedEventLabel::apply()); }
E::Ptr E::cropToolCanceled() { return cropToolEventWithLabel(VXTrackedEventLabel::cancel()); }
E::Ptr E::usedPlugin(const std::string& label) { return eventKeyed("Edit IS_Topbar-Menu_Plugin Used", label); }
E::Ptr E::singleViewMode() { return eventKeyed("Edit IS_Topbar-Menu_Single View Mode"); }
E::Ptr E::addCustomPresetPack(const std::string& label) {
    return eventKeyed("Edit IS_Topbar-Menu_Add CustomPresetPack", label);
}
E::Ptr E::presetCreation() { return eventKeyed("Edit IS_Edit Panel_Preset Created"); }
E::Ptr E::filterReset(const std::string& label) { return eventKeyed("Edit IS_Edit Panel_Reset Filters", label); }
// Goes through filterReset, so resetting everything differs from resetting one filter only by its
// label.
E::Ptr E::filterResetAll() { return filterReset(VXTrackedEventLabel::resetAll()); }
E::Ptr E::layerAdded(const std::string& label) { return eventKeyed("Edit IS_Edit Panel_Layer Added", label); }
E::Ptr E::layerRemoved() { return eventKeyed("Edit IS_Edit Panel_Layer Removed"); }
E::Ptr E::layerBlendSelection(const std::string& label) {
    return eventKeyed("Edit IS_Edit Panel_Layer Blend Selected", label);
}
E::Ptr E::luminosityMaskCreation() { return eventKeyed("Edit IS_Edit Panel_Create LuminosityMask"); }
E::Ptr E::gradientMaskEventWithLabel(const std::string& label) {
    return eventKeyed("Edit IS_Edit Panel_Gradient Mask", label);
}
E::Ptr E::gradientMaskApplied() { return gradientMaskEventWithLabel(VXTrackedEventLabel::apply()); }
E::Ptr E::gradientMaskCancelled() { return gradientMaskEventWithLabel(VXTrackedEventLabel::cancel()); }
E::Ptr E::radialMaskEventWithLabel(const std::string& label) { return eventKeyed("Edit IS_Edit Panel_Radial Mask", label); }
E::Ptr E::radialMaskApplied() { return radialMaskEventWithLabel(VXTrackedEventLabel::apply()); }
E::Ptr E::radialMaskCancelled() { return radialMaskEventWithLabel(VXTrackedEventLabel::cancel()); }
// Also carries the cancel label, as maskingBrushCancelled goes through it too.
E::Ptr E::maskingBrushAppliedEventWithLabel(const std::string& label) {
    return eventKeyed("Edit IS_Edit Panel_Masking Brush", label);
}
E::Ptr E::maskingBrushApplied() { return maskingBrushAppliedEventWithLabel(VXTrackedEventLabel::apply()); }
E::Ptr E::maskingBrushCancelled() { return maskingBrushAppliedEventWithLabel(VXTrackedEventLabel::cancel()); }
E::Ptr E::transformEventWithLabel(const std::string& label) { return eventKeyed("Edit IS_Edit Panel_Transform", label); }
E::Ptr E::transformApplied() { return transformEventWithLabel(VXTrackedEventLabel::apply()); }
E::Ptr E::transformCancelled() { return transformEventWithLabel(VXTrackedEventLabel::cancel()); }
E::Ptr E::lensCorrectionEventWithLabel(const std::string& label) {
    return eventKeyed("Edit IS_Edit Panel_Lens Correction", label);
}
E::Ptr E::lensCorrectionApplied() { return lensCorrectionEventWithLabel(VXTrackedEventLabel::apply()); }
E::Ptr E::lensCorrectionCancelled() { return lensCorrectionEventWithLabel(VXTrackedEventLabel::cancel()); }

// Generic.
using G = VXGenericAction;
G::Ptr G::openImageAddingLabel(const std::string& label) { return eventKeyed(kOpenImageEventKey, label); }
// Picks the label from the flag; when the format is not known, openImageInRAWUndefined uses the
// same key without a label.
G::Ptr G::openImageInRAW(bool raw) {
    return openImageAddingLabel(raw ? VXTrackedEventLabel::raw() : VXTrackedEventLabel::nonRAW());
}
G::Ptr G::openImageInRAWUndefined() { return eventKeyed(kOpenImageEventKey); }
// Processed and cancelled batches both pass through here, so a change of key affects the two
// alike.
G::Ptr G::batchProcessingEventWithLabel(const std::string& label) { return eventKeyed(kBatchProcessingEventKey, label); }
G::Ptr G::batchProcessingProcessed() { return batchProcessingEventWithLabel(VXTrackedEventLabel::processed()); }
// The cancel label of the other tools, not the "Canceled" of the vocabulary.
G::Ptr G::batchProcessingCanceled() { return batchProcessingEventWithLabel(VXTrackedEventLabel::cancel()); }
