/*
 * Measures image files and gathers the refused ones into one delayed report. The one-argument
 * check calls the static one, records a failure and restarts a delayed call on the main run loop;
 * contentIsInvalidHandler then takes the whole list and shows it. pendingReport_ holds the handle
 * of the waiting call, 0 when there is none.
 */
#include "Classes/Service/Services/VXContentValidationService.h"

#include "Classes/Application/UserStories/VXFileOpenResultsWindow.h"
#include "Classes/Common/KLCommon+Alerts.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

std::string applicationName() {
    const ns::Dictionary info = VXBundleAdditions::appBundle().infoDictionary();
    const ns::Value* name = ns::find(info, "CFBundleName");
    return name && name->asString() ? *name->asString() : std::string("CorvaneHDR");
}

// Replaces the first %@ only; a pattern without one comes back unchanged.
std::string format1(const std::string& pattern, const std::string& value) {
    std::string out = pattern;
    const auto at = out.find("%@");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace

VXContentValidationService::~VXContentValidationService() {
    // The scheduled block captures a bare this, so it must not outlive the object.
    if (pendingReport_) ns::RunLoop::main().cancelPerform(pendingReport_);
}

bool VXContentValidationService::isValidImageSize(ns::Size size) { return size.width >= 50 && size.height >= 50; }

bool VXContentValidationService::isContentValidAtURL(const ns::URL& url, int64_t* reason) {
    const ns::Size size = VXImageUtils::sizeForImageWithPath(url.path());
    int64_t r = VXContentValidationResultValid;
    // Tested before the minimum, which a size of 0 by 0 would also fail: 0 by 0 gives 2, 49 by
    // 2000 gives 1, 50 by 50 gives 0.
    if (size.width <= 0 || size.height <= 0)
        r = VXContentValidationResultUnreadable;
    else if (!isValidImageSize(size))
        r = VXContentValidationResultSmallImage;
    if (reason) *reason = r;
    return r == VXContentValidationResultValid;
}

bool VXContentValidationService::isContentValidAtURL(const ns::URL& url) {
    int64_t reason = 0;
    if (isContentValidAtURL(url, &reason)) return true;
    invalidContentDescs_.push_back(
        {{VXContentValidationDescNameKey, url.lastPathComponent()}, {VXContentValidationDescResultKey, reason}});
    // Each refusal restarts the wait: refusals at 0, 0.4 and 0.8 seconds give one report at about
    // 1.3 seconds, listing all three.
    if (pendingReport_) ns::RunLoop::main().cancelPerform(pendingReport_);
    pendingReport_ = ns::RunLoop::main().perform(
        [this] {
            // Cleared before the handler, which may run a modal alert: a file refused meanwhile
            // then schedules its own report, and its handle is not overwritten afterwards.
            pendingReport_ = 0;
            contentIsInvalidHandler();
        },
        kReportDelay);
    return false;
}

std::string VXContentValidationService::messageForReason(int64_t reason, const std::string& fileName) {
    // Every reason except the small image gets the text for a file that could not be opened.
    if (reason == VXContentValidationResultSmallImage) return KLCommon::messageTextForAlertType(0);
    return format1(VXSLocalization::localizedStringForKey("The file \"%@\" could not be opened."), fileName);
}

std::string VXContentValidationService::informativeTextForReason(int64_t reason) {
    if (reason == VXContentValidationResultSmallImage) return KLCommon::informativeTextForAlertType(0);
    return format1(VXSLocalization::localizedStringForKey("It may be damaged or use a file format that %@ doesn’t recognize."),
                   applicationName());
}

void VXContentValidationService::contentIsInvalidHandler() {
    if (invalidContentDescs_.empty()) return;
    // Taken first: a new refusal during the modal run starts the next report.
    const std::vector<ns::Dictionary> descs = std::move(invalidContentDescs_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before new
    // records arrive.
    invalidContentDescs_.clear();
    auto text = [](const ns::Dictionary& d, const char* key) {
        const ns::Value* v = ns::find(d, key);
        return v ? *v : ns::Value();
    };
    if (descs.size() == 1) {
        const int64_t reason = text(descs[0], VXContentValidationDescResultKey).integerValue();
        ns::Alert alert;
        alert.messageText = messageForReason(reason, text(descs[0], VXContentValidationDescNameKey).stringValue());
        alert.informativeText = informativeTextForReason(reason);
        alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
        alert.runModal();
        return;
    }
    // With several files only the names are passed on, in the order of refusal; the reasons are
    // dropped.
    std::vector<std::string> names;
    for (const auto& d : descs) names.push_back(text(d, VXContentValidationDescNameKey).stringValue());
    VXFileOpenResultsWindow::runModalWithFileNames(names);
}
