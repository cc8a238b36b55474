/*
 * Gathers the folders and the host identity that the image library needs, starts it with them, and
 * offers small helpers around it. Start-up runs one way: the resource path goes into
 * vexaContextWithResourcePath, whose result vexaInitWithResourcePath passes to the library. The
 * helpers keep no state here and work on their arguments alone.
 */
#include "VXCore/ImageProcessing/VXVexaService.h"

#include <exception>

#include <vexa/core/VexaContext.h>

#include <vexa/imaging/WhiteBalance.h>
#include <vexa/vexa.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/NSFileManager+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"

const char* const kVXLensCorrectionEffectID = "VEXALensCorrectionEffect";
const char* const kVXTextureOverlayEffectID = "VEXATextureOverlayEffect";
const char* const kVXRawDevelopCommonEffectID = "VEXARawDevelopCommonEffectID";
const char* const kVXDevelopCommonEffectID = "VEXADevelopCommonEffectID";

vexa::ApplicationContext VXVexaService::applicationContext() {
    return vexa::applicationContextForName(VXServiceUtils::applicationName());
}

// Builds the context in two halves: a writable base folder, with its Logs subfolder made on the
// way, and the read-only resources with the camera profile locations under them. Without a
// resource path the main bundle's Contents/Resources is used.
vexa::SVexaContext VXVexaService::vexaContextWithResourcePath(const std::optional<std::string>& resourcePath) {
    const std::string logs = "Quarnel Software/" + VXAssistant::vxAppContainerFolderName() + "/Logs";
    ns::Error error;
    auto logFolder = VXFileManagerAdditions::findOrCreateDirectory(
        VXFileManagerAdditions::SearchPathDirectory::ApplicationSupport, VXFileManagerAdditions::SearchPathDomain::User,
        logs, &error);
    if (!logFolder) {
        VXSLOG("cannot create the library's folder %s under the application data: %s",
               logs.c_str(), error.message.c_str());
        // The library's settings and logs still need a home: a private one in the temporary folder.
        logFolder = ns::path::appendingPathComponent(ns::FileManager::temporaryDirectory(), logs);
        // The fallback has the same relative path as the preferred folder, so the step below
        // derives the base from either one in the same way.
        ns::FileManager::defaultManager().createDirectoryAtPath(*logFolder, true);
    }
    // The context takes the parent of the log folder: for a log folder "/x/App/Logs" the base is
    // "/x/App".
    const std::string base = ns::path::deletingLastPathComponent(*logFolder);
    const std::string external = ns::path::appendingPathComponent(
        ns::path::expandingTilde(ns::FileManager::applicationSupportDirectory()), "Adobe/CameraRaw/CameraProfiles");
    const std::string resources =
        resourcePath ? *resourcePath : ns::Bundle::mainBundle().bundlePath() + "/Contents/Resources";
    // Two of the three profile locations lie inside the resources, a property list and a folder;
    // the middle one is the folder in the user's application support directory.
    vexa::SVexaContext::CameraProfilesPaths profiles{resources + "/CamerasProfiles.plist", external,
                                                     resources + "/CameraProfiles"};
    return vexa::SVexaContext(base, resources, profiles, applicationContext());
}

void VXVexaService::vexaInitWithResourcePath(const std::optional<std::string>& resourcePath) {
    const vexa::SVexaContext context = vexaContextWithResourcePath(resourcePath);
    // Start-up reports nothing to its caller: an exception out of the library ends here.
    try {
        vexa::vexaInit(context);
    } catch (const std::exception& e) {
        VXSLOG("vexa::vexaInit: %s", e.what());
    } catch (...) {
        VXSLOG("vexa::vexaInit: unknown exception");
    }
}

float VXVexaService::percentsTint(float value, bool forward) { return zaze_map_tint_percents(value, forward); }

// Decodes the file, compresses the image and writes the result under a fresh UUID name, giving up
// with a log line at the first step that fails. The source is only read, so it survives success as
// well as failure. The result is a bare file name: for "/a/b/old" the copy is in "/a/b", and the
// caller must join the two.
std::optional<std::string> VXVexaService::compressVexaimagedataAtPath(const std::string& path) {
    const auto data = ns::FileManager::defaultManager().contentsAtPath(path);
    if (!data) {
        VXSLOG("cannot read the image data %s", path.c_str());
        return std::nullopt;
    }
    const auto image = VXVexaHelper::vexaImagePtrFromVexaimagedata(*data);
    if (!image) {
        VXSLOG("the image data does not decode");
        return std::nullopt;
    }
    const std::vector<uint8_t> compressed = VXVexaHelper::compressedImageDataForImage(image);
    // An empty buffer is the sign of failed compression, so no empty file gets written.
    if (compressed.empty()) {
        VXSLOG("the image does not compress");
        return std::nullopt;
    }
    const std::string name = VXStringAdditions::stringWithUUID() + ".vexacompressedimagedata";
    const std::string target = ns::path::appendingPathComponent(ns::path::deletingLastPathComponent(path), name);
    if (!ns::FileManager::defaultManager().writeData(compressed, target, true)) {
        VXSLOG("cannot write the compressed image %s", target.c_str());
        return std::nullopt;
    }
    return name;
}

// Types 1 to 3 have identifiers; others, such as 0 or 4, give the empty string, so callers must
// test for it before a lookup.
std::string VXVexaService::effectIdForEffectType(uint64_t effectType) {
    switch (effectType) {
        case 1: return kVXLensCorrectionEffectID;
        case 2: return kVXTextureOverlayEffectID;
        case 3: return kVXRawDevelopCommonEffectID;
        default: return "";
    }
}
