/*
 * Saves, writes and prints the document and works out the name it shows. Save, Save As, print and
 * plug-in launches pass through applyChangesBeforeAction, which first brings the document into the
 * hand mode and runs the action when that transition ends. Saving makes a small preview from a
 * copy of the image processor before the base class saves; printing makes its raster on a
 * background queue and prints on the main one. Callbacks hold the document weakly, because it may
 * close while they are pending.
 */
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Common/VXBuildVariant.h"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Common/VXCommonHelper.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/Helpers/VXZipArchiveHelper.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

namespace {

constexpr const char* kSaveWarningWasShowKey = "VXSaveWarningWasShowKey";
constexpr const char* kErrorDomainKey = "VXApplicationErrorDomain";
constexpr const char* kDefaultErrorDomain = "com.quarnel.corvanehdr.ErrorDomain";
// The mode in which deferred actions may run. The check before an action and the check at the end
// of a transition must use the same value, or a waiting action would never start.
constexpr VXMode kHandMode = 2;

// Replaces the first "%@" only and leaves text without one unchanged: "saved as .%@" with "abc"
// gives "saved as .abc".
std::string replacingFirst(std::string format, const std::string& value) {
    if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

}  // namespace

std::string VXDocument::errorDomain() {
    // An empty stored string counts as no setting, so the default domain is used.
    const std::string domain = ns::UserDefaults::standardUserDefaults().stringForKey(kErrorDomainKey);
    return domain.empty() ? kDefaultErrorDomain : domain;
}

// ---- deferred actions ----

void VXDocument::saveDocument(const void* /*sender*/) {
    // Refusing the notice is reported through saveCancelled, so that whoever asked for the save
    // learns that it will not happen.
    if (!showAlertBeforeSaving()) {
        saveCancelled();
        return;
    }
    // The preview of an earlier save is dropped here. saveToURL makes a new one, and if that fails
    // no outdated picture remains from before.
    setQuickLookThumbnail(nullptr);
    applyChangesBeforeAction({1, 0});
}

void VXDocument::saveDocumentAs(const void* /*sender*/) {
    if (!showAlertBeforeSaving()) {
        saveCancelled();
        return;
    }
    applyChangesBeforeAction({2, 0});
}

void VXDocument::printDocument(const void* /*sender*/) { applyChangesBeforeAction({3, 0}); }

// The action numbers are 1 for save, 2 for save as, 3 for print and 4 for launching the plug-in
// whose tag travels with the action; others do nothing. Without an app state there is no mode to
// leave, and the action runs at once.
void VXDocument::applyChangesBeforeAction(VXDocumentActionStruct action) {
    auto state = appState();
    if (state && state->currentMode() != kHandMode) {
        performTransitToHandBeforeAction(action);
        return;
    }
    switch (action.action) {
        // The base class is named explicitly. A plain call would enter this class's own
        // saveDocument, which leads back here without end. The same holds for Save As.
        case 1: ns::Document::saveDocument(nullptr); break;
        case 2: ns::Document::saveDocumentAs(nullptr); break;
        case 3: printDocumentHandler(nullptr); break;
        case 4: launchPluginForMenuItem(action.tag); break;
        default: break;
    }
}

void VXDocument::performTransitToHandBeforeAction(VXDocumentActionStruct action) {
    auto state = appState();
    if (!state) return;
    // The action is stored and the observer registered before the transition starts, so that even
    // a transition that ends at once finds both in place.
    documentActionStruct_ = action;
    // One observation: a second request replaces the waiting action, which then runs once.
    documentActionObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTransitEndNotification, vxIdentity(state.get()), [this](const ns::Notification&) { onTransitEndNotification(); });
    state->transitStart(kHandMode);
    state->transitRelease(vxTransitLabel());
}

void VXDocument::onTransitEndNotification() {
    auto state = appState();
    // Transitions that end in another mode are ignored, and the action goes on waiting for the
    // hand.
    if (!state || state->currentMode() != kHandMode) return;
    documentActionObservation_.remove();
    // The action is copied and the member cleared before it runs, so a new request made during the
    // action is not overwritten afterwards. Saving from the brush mode stores {1, 0}; it is taken
    // out here, and the second pass finds the hand mode and saves.
    const VXDocumentActionStruct action = documentActionStruct_;
    documentActionStruct_ = {};
    applyChangesBeforeAction(action);
}

// ---- saving ----

bool VXDocument::showAlertBeforeSaving() {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kSaveWarningWasShowKey)) return true;
    // The flag is set before the notice appears, so it is shown once even if the user cancels. The
    // next save goes ahead without asking.
    defaults.setBool(kSaveWarningWasShowKey, true);
    defaults.synchronize();
    ns::Alert alert;
    alert.buttons = {VXSLocalization::localizedStringForKey("Continue"), VXSLocalization::localizedStringForKey("Cancel")};
    alert.messageText = VXSLocalization::localizedStringForKey("Important notice!");
    // The whole English text is the key for the translation, so changing a word here also changes
    // the key. The app name is filled in before the extension.
    alert.informativeText = replacingFirst(
        VXBundleAdditions::replacingAppName(VXSLocalization::localizedStringForKey(
            "\"Save As...\" will save your image as .%@ (<AppName> native format). This will save the progress, all "
            "layers separately and will let you continue editing the same image.\n\nIf you are finished with editing "
            "and want to keep the file as it is, go to \"Export\" and save image in traditional format (.png, .tiff, "
            ".jpeg, etc).")),
        fileNameExtensionForType(kPackageType, ns::SaveOperation));
    // Continue must stay the first button, because the answer is compared with the first button's
    // code.
    return alert.runModal() == ns::AlertFirstButtonReturn;
}

// Type and operation play no part: documents are saved with one extension.
std::string VXDocument::fileNameExtensionForType(const std::string& /*typeName*/, ns::SaveOperationType /*operation*/) const {
    return VXCommonHelper::documentExtension();
}

bool VXDocument::prepareSavePanel(ns::SavePanel& panel) {
    // The base class goes first, since its suggested name is edited next. A suggestion such as
    // "photo.tiff" becomes "photo", so the old extension does not end up inside the new name.
    const bool result = ns::Document::prepareSavePanel(panel);
    panel.nameFieldStringValue = ns::path::deletingPathExtension(panel.nameFieldStringValue);
    if (auto folder = lastSavedFileDirectoryURL()) panel.directory = folder->path();
    panel.sourcePaths = sourcePhotoPaths();
    // The current state goes into the history before the panel is shown, and so before the package
    // is made.
    if (auto history = historyManager()) history->saveCurrentSatateIfNeaded();
    const auto model = std::dynamic_pointer_cast<VXMainModelProtocol>(selfPointer());
    documentAccessoryController_ = views().addSaveAccessory(model, panel);
    return result;
}

// Runs in three steps: copy the processor, render a small image from the copy, then write. Missing
// steps shorten the chain but do not stop the write; only a document that has gone ends it,
// through abandoned.
void VXDocument::saveToURL(const ns::URL& url, const std::string& typeName, ns::SaveOperationType operation,
                           SaveCompletion completion) {
    // A plain save keeps the remembered folder. For the other two, "/a/b/photo.x" stores "/a/b",
    // and it does so before writing, so a failed save also counts.
    if (operation == ns::SaveAsOperation || operation == ns::SaveToOperation)
        setLastSavedFileDirectoryURL(ns::URL::fileURLWithPath(ns::path::deletingLastPathComponent(url.path())));
    QPointer<QWidget> window = currentWindow();
    views().beginProgress(window, VXSLocalization::localizedStringForKey("Saving document..."), true);

    // A document that went away while its thumbnail was made ends the sheet and hears of a
    // cancelled save, so that no caller waits for ever.
    auto abandoned = [window, completion] {
        views().endProgress(window, true);
        if (completion) completion(ns::Error{ns::CocoaErrorDomain, 3072, "The save was cancelled."});
    };
    // Takes the document as an argument instead of capturing it, so each caller must first have
    // locked its weak pointer. The base class is named explicitly because a virtual call would
    // start this method again.
    auto write = [url, typeName, operation, completion, window](VXDocument& self) {
        std::weak_ptr<VXDocument> saved = self.selfPointer();
        self.ns::Document::saveToURL(url, typeName, operation, [saved, url, operation, completion, window](std::optional<ns::Error> error) {
            // Saved under a name of its own, the document is that file from now on (the window's
            // title, the quit question); a copy saved elsewhere leaves it as it was.
            if (auto doc = saved.lock(); doc && !error && operation != ns::SaveToOperation &&
                                         !VXSPluginModeManager::sharedManager().isPluginMode())
                doc->setDisplayName(ns::path::lastPathComponent(url.path()));
            // The caller hears the result first and the progress sheet closes afterwards, on
            // failure as well as on success.
            if (completion) completion(std::move(error));
            views().endProgress(window, true);
        });
    };
    auto processor = imageProcessor_;
    if (!processor) {
        write(*this);
        return;
    }
    std::weak_ptr<VXDocument> weak = selfPointer();
    processor->obtainProcessorCopyAndDisableShowMask(
        true, [weak, abandoned, write](std::shared_ptr<VXImageProcessorProtocol> copy) {
            auto self = weak.lock();
            if (!self) {
                abandoned();
                return;
            }
            if (!copy) {
                // No copy gives no fresh thumbnail; the package is still written.
                VXSLOG("no processor copy for the quick-look thumbnail; the package is written without a new one");
                write(*self);
                return;
            }
            // Kept as a member so that the copy lives until its rendering is done; it is released
            // just before the write.
            self->quickLookThumbnailProcessor_ = copy;
            if (auto state = self->appState()) copy->setOverlayPixelsType(state->overlayPixelsManager().overlayPixelsType());
            copy->setLowResMode(true);
            copy->processLowResAndClampResultWithCompletionHandler(
                [weak, abandoned, write](std::shared_ptr<VXImageProtocol> image, std::shared_ptr<VXImageProtocol>,
                                         std::shared_ptr<VXImageProtocol>, std::optional<std::string>, ns::Size, ns::Rect) {
                    // Locked again, because the document may have closed between receiving the
                    // copy and finishing the render.
                    auto self = weak.lock();
                    if (!self) {
                        abandoned();
                        return;
                    }
                    if (image) {
                        const uint64_t orientation =
                            self->imageProcessor_ ? self->imageProcessor_->orientation() : uint64_t(1);
                        // If turning the image fails, the unturned one is used. Without any image
                        // the stored thumbnail is left as it is, and the document is still
                        // written.
                        if (auto turned = image->imageByApplyingOrientation(uint32_t(orientation)))
                            self->quickLookThumbnail_ = turned;
                        else
                            self->quickLookThumbnail_ = image;
                    }
                    self->quickLookThumbnailProcessor_.reset();
                    write(*self);
                });
        });
}

bool VXDocument::writeToURL(const ns::URL& url, const std::string& typeName, ns::Error* error) {
    // Making the package marks the history as saved; a write that then fails leaves the
    // document with its changes unsaved.
    const auto own = ownHistoryManager();
    const uint64_t savedLevel = own ? own->lastSavedLevel() : 0;
    auto unsaved = [&] {
        if (own) own->setLastSavedLevel(savedLevel);
    };
    auto wrapper = fileWrapperOfType(typeName);
    if (!wrapper) {
        unsaved();
        ns::setError(error, ns::CocoaErrorDomain, 512, "The document package could not be made.");
        return false;
    }
    ns::Error why;
    if (!wrapper->writeToPath(url.path(), &why)) {
        // A failure without a code is reported as a general input/output error. A full disk with
        // code ENOSPC gives the system's text for that instead.
        unsaved();
        // The code of the failure itself: errno is overwritten by the clean-up after it.
        const std::string reason = std::strerror(why.code ? int(why.code) : EIO);
        ns::setError(error, ns::CocoaErrorDomain, 512,
                     "The document could not be written to " + url.path() + " (" + reason + "); the file there is unchanged.");
        return false;
    }
    // Packing happens after the package is completely written. If it fails, the save still counts
    // as successful and only the log tells of it.
    if (isWinCompatibleEnabled() && !VXZipArchiveHelper::zipDocumentAtURL(url))
        VXSLOG("cannot zip the package %s: it stays a folder", url.path().c_str());
    return true;
}

// ---- printing ----

void VXDocument::printDocumentHandler(const void* sender) {
    // Without a processor the requested size is zero by zero.
    const ns::Size size = imageProcessor_ ? imageProcessor_->imageSize() : ns::Size{};
    std::weak_ptr<VXDocument> weak = selfPointer();
    generateImageForExport(
        [weak, sender](imageio::ImageRef image) {
            // A full-size raster takes long enough to freeze the window: it is made off the main
            // thread, which only prints it.
            ns::DispatchQueue::global().async([weak, sender, image, rasterize = views().printRasterizer()] {
                // An absent image or rasterizer gives a null QImage that travels on, so the
                // failure is reported where the print operation is made.
                auto raster = std::make_shared<const QImage>(image && rasterize ? rasterize(*image) : QImage());
                ns::MainQueue::async([weak, sender, image, raster] {
                    auto self = weak.lock();
                    if (!self) return;
                    // Both members are set only around the print call. During it,
                    // printOperationWithSettings recognises the image and takes the finished
                    // raster; clearing them afterwards frees the full-size picture.
                    self->printedImage_ = image;
                    self->printRaster_ = raster;
                    self->ns::Document::printDocument(sender);
                    self->printedImage_ = nullptr;
                    self->printRaster_.reset();
                });
            });
        },
        size, 0, 16);
}

std::shared_ptr<ns::PrintOperation> VXDocument::printOperationWithSettings(const ns::Dictionary& /*settings*/,
                                                                          ns::Error* error) {
    const imageio::ImageRef image = exportService_ ? exportService_->exportImage() : nullptr;
    const auto rasterize = views().printRasterizer();
    // The finished raster is used only if it was made from the very image being exported now.
    // Otherwise the image is rasterized here, on the calling thread, and without an image the
    // result is null and ends in an error.
    const QImage raster = image && image == printedImage_ && printRaster_ ? *printRaster_
                          : image && rasterize                            ? rasterize(*image)
                                                                          : QImage();
    if (raster.isNull()) {
        ns::setError(error, errorDomain(), -1, VXSLocalization::localizedStringForKey("Print error"));
        return nullptr;
    }
    ns::PrintInfo info = printInfo();
    info.horizontallyCentered = info.verticallyCentered = true;
    // One margin all round: the widest unprintable border of the paper.
    const ns::Rect& bounds = info.imageablePageBounds;
    const double x = bounds.origin.x, y = bounds.origin.y;
    const double right = info.paperSize.width - x - bounds.size.width;
    const double top = info.paperSize.height - y - bounds.size.height;
    // On paper of 595 by 842 with a printable area of 559 by 783 at (18, 18), the right border is
    // 18 and the top one 41. All four margins become 41, which keeps the picture centred and
    // inside the printable area.
    const double margin = std::max({x, y, right, top});
    info.leftMargin = info.rightMargin = info.topMargin = info.bottomMargin = margin;
    info.horizontalPagination = info.verticalPagination = 1;
    setPrintInfo(info);
    auto operation = ns::PrintOperation::printOperationWithImage(raster, info);
    operation->jobStyleHint = ns::PrintPhotoJobStyleHint;
    // The flag is added to the options already set, so the panel keeps its other controls.
    operation->panelOptions |= ns::PrintPanelShowsOrientation;
    return operation;
}

// ---- the name ----

void VXDocument::setDisplayNameWhenUrlOfContents(const ns::URL& url) {
    // A document opened from its own package is named after the package, not after the url passed
    // in, which may point to the contents.
    std::string name = fileType() == kPackageType && fileURL() && !fileURL()->path().empty()
                           ? ns::path::lastPathComponent(fileURL()->path())
                           : ns::path::lastPathComponent(url.path());
    const auto& manager = VXSPluginModeManager::sharedManager();
    // Inside the host's edit there is no host image to be named after.
    if (VX_PHOTO_EXTENSION || !manager.isPluginMode()) {
        setDisplayName(name);
        return;
    }
    // When running as a plug-in, the name depends on the host and on the image file it handed
    // over. These branches also set the original image name, which the ordinary path above leaves
    // alone.
    const std::string& hostName = manager.originalImageName();
    const std::string& imagePath = manager.imagePath();
    const int64_t owner = manager.pluginOwner();
    if ((owner == VXSPluginModeManager::Photoshop || owner == VXSPluginModeManager::PhotoshopElements) &&
        !hostName.empty() && !imagePath.empty()) {
        const std::string extension = ns::path::pathExtension(imagePath);
        // The host's name keeps its stem and takes the extension of the handed-over file:
        // "beach.psd" with "/tmp/x.tif" becomes "beach.tif". A file without an extension leaves
        // just "beach".
        std::string renamed = ns::path::deletingPathExtension(hostName);
        if (!extension.empty()) renamed += "." + extension;
        setOriginalImageName(renamed);
        setDisplayName(renamed);
    } else if (owner == VXSPluginModeManager::Lightroom && hostName.empty() && !imagePath.empty() &&
               VXStringAdditions::lowercased(ns::path::pathExtension(imagePath)) == "tif") {
        // This host gives no name, so the file's own is used with the longer extension:
        // "/tmp/beach.TIF" becomes "beach.tiff", since the comparison ignores case.
        const std::string renamed = ns::path::deletingPathExtension(ns::path::lastPathComponent(imagePath)) + ".tiff";
        setOriginalImageName(renamed);
        setDisplayName(renamed);
    } else {
        // Here the two names may differ: the host's name is remembered as the original, while the
        // title shows the file name worked out at the top.
        if (!hostName.empty()) setOriginalImageName(hostName);
        setDisplayName(name);
    }
}
