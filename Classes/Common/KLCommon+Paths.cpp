/*
 * Builds the paths of the bundled helper and the sample folder, and runs the pick of a custom
 * texture: start location from the user defaults, open panel, storing the pick, then the check.
 * The panel and the check sit in function-local statics handed out by reference, so the two
 * setters replace them for later picks.
 */
#include "Classes/Common/KLCommon+Paths.h"

#include "Classes/Common/VXCommonHelper.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace KLCommon {

namespace {

OpenPanelRunner& openPanelRunner() {
    // Through the application's open panel, which cancels at once where no one can answer
    // (headless) instead of waiting on a file dialog nobody sees.
    static OpenPanelRunner runner = [](const std::string& start, const std::vector<std::string>& extensions) {
        ns::OpenPanel panel;
        panel.allowedFileTypes = extensions;
        panel.directory = start;
        // Cancelling and confirming with no file give the same empty result; of several paths the
        // first counts.
        if (panel.runModal() != ns::ModalResponseOK || panel.paths.empty()) return std::optional<std::string>();
        return std::optional<std::string>(panel.paths.front());
    };
    return runner;
}

// A texture is a bracket set of one: it must open, and the check shows its own alert.
TextureValidator defaultTextureValidator() {
    return [](const std::string& path) { return VXCorValidateURLs::validateURLs({ns::URL::fileURLWithPath(path)}); };
}

TextureValidator& textureValidator() {
    static TextureValidator validator = defaultTextureValidator();
    return validator;
}

}  // namespace

std::string tiffHelperLaunchPath() {
    return ns::path::appendingPathComponent(ns::Bundle::executableDirectory(), "TiffZipHelper");
}

std::string sampleImageFolderPath() {
    return ns::path::appendingPathComponent(VXBundleAdditions::appBundle().resourcePath(), "Sample Image");
}

std::optional<std::string> selectCustomTexture() {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    std::string start;
    // A missing or non-string entry leaves the start empty, so the panel is given no remembered
    // location.
    if (const auto stored = defaults.objectForKey(kCustomTextureDirURLKey); stored && stored->asString())
        start = ns::URL::URLWithString(*stored->asString()).path();
    const auto chosen = openPanelRunner()(start, VXCommonHelper::imageExtensions());
    if (!chosen || chosen->empty()) return std::nullopt;
    // The pick is stored before the check, so a rejected file still sets where the next panel
    // starts.
    defaults.setString(kCustomTextureDirURLKey, ns::URL::fileURLWithPath(*chosen).absoluteString());
    defaults.synchronize();
    if (!textureValidator()(*chosen)) return std::nullopt;
    return chosen;
}

bool isRawImage(const std::string& path) {
    // The search is case-sensitive and matches anywhere in the type text: "camera-raw" counts,
    // "RAW" does not.
    return VXImageUtils::imageTypeAtPath(path).find("raw") != std::string::npos;
}

// The runner must not be empty: it has no fallback, and calling an empty std::function throws.
void setOpenPanelRunner(OpenPanelRunner runner) { openPanelRunner() = std::move(runner); }
void setTextureValidator(TextureValidator validator) {
    textureValidator() = validator ? std::move(validator) : defaultTextureValidator();
}

}  // namespace KLCommon
