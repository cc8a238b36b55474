#include "Classes/Application/UserStories/Main/Controllers/VXPluginHandBack.h"

#include <Platform/Files/ReplacedFile.h>
#include <Platform/ImageIO/ImageDestination.h>
#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/ImageWriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <QPointer>

#include "Classes/Application/Document/VXDocumentTypes.h"
#include "Classes/Application/UserStories/Main/Controllers/VXPluginHostWatch.h"
#include "Classes/Common/VXShareMainModelProtocol.h"
#include "Platform/AppKit/FileWrapper.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "Classes/Application/UserStories/VXExportHelper.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

constexpr const char* kTIFF = "public.tiff";
// Adobe Deflate in the TIFF standard.
constexpr int64_t kDeflateCompression = 8;

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return VXStringAdditions::lowercased(text).find(VXStringAdditions::lowercased(part)) != std::string::npos;
}

std::string trimmingPunctuation(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && std::ispunct(static_cast<unsigned char>(s[begin]))) ++begin;
    while (end > begin && std::ispunct(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(begin, end - begin);
}

VXPluginHandBack::Terminator& installedTerminator() {
    static VXPluginHandBack::Terminator terminator;
    return terminator;
}

void terminateApplication() {
    if (const auto& terminator = installedTerminator())
        terminator();
    else
        ns::Application::sharedApplication().terminate(nullptr);
}

void showCannotBeSaved() {
    auto& manager = VXSPluginModeManager::sharedManager();
    // An automatic hand-over has nobody to answer an alert (a played action, a headless run):
    // the host hears of the failure at once instead of waiting on a sheet for ever.
    if (manager.shouldProcessAutomatically()) {
        VXSLOG("the edit ends unsaved; the host keeps its file");
        manager.cancelEditImage();
        return;
    }
    ns::Alert alert;
    alert.messageText = VXSLocalization::localizedStringForKey("Image cannot be saved");
    alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
    alert.runModal();
}

// The compression the file was written with; 0 when it cannot be read.
int64_t tiffCompressionOf(const std::string& path) {
    const auto source = imageio::ImageSource::createWithPath(path);
    const auto properties = source ? source->copyProperties(0) : std::nullopt;
    const imageio::Dictionary* tiff = properties ? properties->dictionary(imageio::key::TIFFDictionary) : nullptr;
    return tiff ? int64_t(tiff->number(imageio::key::TIFFCompression)) : 0;
}

struct HandBackFile {
    std::string savePath, temporary, type;
    bool written = false;
    // Why it was not written, for the log and standard error.
    std::string why;
};

// Where the host waits for the result; none (said) outside a host's edit.
std::optional<std::string> hostSavePath() {
    std::string path = VXSPluginModeManager::sharedManager().savePath();
    if (path.empty()) {
        VXSLOG("plug-in mode has no path to hand the picture back to");
        return std::nullopt;
    }
    return path;
}

// The result encoded into a file beside the host's, so that the host never finds half a picture
// there. Touches nothing but the files: any thread.
HandBackFile encodeBeside(const imageio::ImageRef& image, std::string type, const std::string& savePath,
                          const imageio::Dictionary& properties, const std::string& metadataSourcePath) {
    HandBackFile file{savePath, imageio::temporaryPathBeside(savePath), std::move(type), false, {}};
    if (file.temporary.empty()) {
        file.why = "cannot create a file beside it: " + std::string(std::strerror(errno));
        return file;
    }
    auto destination = imageio::ImageDestination::createWithPath(file.temporary, file.type, 1);
    if (!destination && file.type != kTIFF) {
        file.type = kTIFF;
        destination = imageio::ImageDestination::createWithPath(file.temporary, file.type, 1);
    }
    if (!destination) {
        VXSLOG("Can't create CGImageDestination with URL = %s, type = %s", savePath.c_str(), file.type.c_str());
        file.why = "no encoder for the type " + file.type;
        return file;
    }
    destination->addImage(image, properties, metadataSourcePath);
    errno = 0;
    file.written = destination->finalize();
    if (!file.written)
        file.why = "the picture could not be encoded as " + file.type + (errno ? ": " + std::string(std::strerror(errno)) : "");
    return file;
}

// The encoded file recompressed where Lightroom asks for it and moved over the host's; then the
// edit ends as applied, or the failure block runs. True when the host's file was replaced.
bool handOver(const HandBackFile& file, const imageio::Dictionary& properties, const std::function<void()>& failure) {
    auto& manager = VXSPluginModeManager::sharedManager();
    bool written = file.written;
    std::string why = file.why;
    const imageio::Dictionary* tiff = properties.dictionary(imageio::key::TIFFDictionary);
    // The writer keeps the host file's compression; the helper is for a file that did not come
    // out as Deflate all the same.
    if (written && manager.pluginOwner() == VXSPluginModeManager::Lightroom && file.type == kTIFF && tiff &&
        int64_t(tiff->number(imageio::key::TIFFCompression)) == kDeflateCompression &&
        tiffCompressionOf(file.temporary) != kDeflateCompression) {
        const int status = VXExportHelper::launchHelper(KLCommon::tiffHelperLaunchPath(), {"-z", file.temporary});
        if (status != 0) {
            why = "the TIFF helper could not recompress it (status " + std::to_string(status) + ")";
            written = false;
        }
    }
    // The host's file keeps its permissions (a private 600 picture stays private).
    if (written && !files::moveOverKeepingPermissions(file.temporary, file.savePath)) {
        why = "cannot move the result over it: " + std::string(std::strerror(errno));
        written = false;
    }
    // Said on standard error and in the log, whoever answers for the host.
    if (!written)
        VXSLOG("the edited picture could not be handed back to %s: %s", file.savePath.c_str(),
               why.empty() ? "the picture could not be written" : why.c_str());
    if (!written && !file.temporary.empty()) std::remove(file.temporary.c_str());

    if (!failure || written) {
        manager.applyPluginMode();
        terminateApplication();
    } else {
        failure();
    }
    return written;
}

}  // namespace

VXPluginHandBack::Terminator VXPluginHandBack::setTerminator(Terminator terminator) {
    auto previous = std::move(installedTerminator());
    installedTerminator() = std::move(terminator);
    return previous;
}

int64_t VXPluginHandBack::colorSpaceFromOrigImageProperties(const imageio::Dictionary& properties) {
    const imageio::Value* value = properties.find(imageio::key::ProfileName);
    if (!value || !value->isString()) return 0;
    const std::string& name = value->string();
    if (containsIgnoringCase(name, "Adobe")) return 2;
    if (containsIgnoringCase(name, "sRGB")) return 1;
    if (containsIgnoringCase(name, "ProPhoto")) return 3;
    if (containsIgnoringCase(name, "DCI-P3") || containsIgnoringCase(name, "Display P3")) return 4;
    return 0;
}

uint64_t VXPluginHandBack::depthFromOrigImageProperties(const imageio::Dictionary& properties) {
    const int64_t depth = int64_t(properties.number(imageio::key::Depth));
    return depth > 0 ? uint64_t(depth) : 16;
}

std::string VXPluginHandBack::typeForExtension(const std::string& extension) {
    const std::string type = imageio::preferredTypeIdentifierForExtension(trimmingPunctuation(extension));
    if (!VXSPluginModeManager::sharedManager().lightroomExtrasResPath().empty() || type.empty()) return kTIFF;
    return type;
}

void VXPluginHandBack::applyPlugin(QAbstractButton* sender) {
    // Nobody waits for the file any more: the user is told so again, and the edit stays.
    if (VXPluginHostWatch::hostHasEnded()) {
        VXPluginHostWatch::tellHostHasEnded();
        return;
    }
    if (sender) sender->setEnabled(false);
    const auto document = editor_.exporter();
    if (!document) return;
    auto& manager = VXSPluginModeManager::sharedManager();
    if (manager.isValidConditionsForPSSmartObject()) {
        if (auto wrapper = editor_.packageWrapper(false, false, true))
            manager.storeSmartPressetData(wrapper->serializedRepresentation());
        else VXSLOG("cannot make the document's %s package for the host's smart object", VXDocumentTypes::kPackageType);
    }
    const imageio::Dictionary properties = document->imageProperties().value_or(imageio::Dictionary());
    const auto processor = editor_.imageProcessor();
    const ns::Size size = processor ? processor->imageSize() : ns::Size{};
    QPointer<QAbstractButton> button = sender;
    document->generateImageForExport(
        [editor = editor_, button, properties](imageio::ImageRef image) {
            const auto document = editor.exporter();
            if (!image || !document) {
                if (document) VXSLOG("the edited picture could not be handed back: it could not be rendered");
                // Said, and Apply offered again: the host's file was not touched.
                if (document) showCannotBeSaved();
                if (button) button->setEnabled(true);
                return;
            }
            const auto processor = editor.imageProcessor();
            const std::string extension = processor ? processor->exifExtension().value_or("") : std::string();
            const std::string source = document->originalImagePath();
            const bool hasMetadata = !source.empty() && VXImageUtils::metadataWithPath(source).has_value();
            const std::optional<std::string> savePath = hostSavePath();
            if (!savePath) return;
            // Encoding 36 MP takes seconds: off the main thread, which hands the file over after.
            // Meanwhile the document's own renders wait rather than take memory beside the
            // encoder; they go on should the hand-back fail.
            std::weak_ptr<VXImageProcessorProtocol> held = processor;
            if (processor) processor->setSuspendProcessing(true);
            // The window says it is busy while the file is written, as it did while rendering.
            QPointer<QWidget> window = document->exportWindow();
            if (window)
                VXProgress::beginProgressForWindow(window, VXSLocalization::localizedStringForKey("Processing..."));
            ns::DispatchQueue::global().async([image, type = typeForExtension(extension), path = *savePath, properties,
                                               metadata = hasMetadata ? source : std::string(), held, window] {
                const HandBackFile file = encodeBeside(image, type, path, properties, metadata);
                ns::MainQueue::async([file, properties, held, window] {
                    if (window) VXProgress::endProgressForWindow(window);
                    handOver(file, properties, [held] {
                        if (const auto processor = held.lock()) processor->setSuspendProcessing(false);
                        showCannotBeSaved();
                    });
                });
            });
        },
        size, colorSpaceFromOrigImageProperties(properties), depthFromOrigImageProperties(properties));
}

void VXPluginHandBack::cancelPlugin(QAbstractButton* sender) {
    if (sender) sender->setEnabled(false);
    VXSPluginModeManager::sharedManager().cancelEditImage();
}

bool VXPluginHandBack::applyImage(const imageio::ImageRef& image, const std::string& extension,
                                  const imageio::Dictionary& properties, const std::string& metadataSourcePath,
                                  const std::function<void()>& failure) {
    const std::optional<std::string> savePath = hostSavePath();
    if (!savePath) return false;
    return handOver(encodeBeside(image, typeForExtension(extension), *savePath, properties, metadataSourcePath),
                    properties, failure);
}
