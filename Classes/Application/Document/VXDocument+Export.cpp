/*
 * Takes an export from the save sheet to the written file, working on a copy of the image
 * processor so that the open document keeps its layers. Once the sheet is accepted, the choices
 * are read, the copy is requested and given a sharpen layer if one was chosen, and the picture is
 * rendered from it. Encoding then runs on a background queue and reports back on the main queue.
 * The document is held weakly from step to step and checked again in each one that needs it.
 */
#include "Classes/Application/Document/VXDocument.h"

#include <cmath>
#include <filesystem>

#include <QPointer>

#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Service/Services/VXExportProcessorAdapter.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXStatistics.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace fs = std::filesystem;

std::shared_ptr<VXExportProcessorProtocol> VXDocument::exportImageProcessor() {
    // Each call wraps the live processor in a new adapter; exportToImage makes its own around the
    // copy instead.
    return imageProcessor_ ? std::make_shared<VXExportProcessorAdapter>(imageProcessor_) : nullptr;
}

std::shared_ptr<VXExportService> VXDocument::exportService() {
    // The service is made once with this document as its model and then kept, so the document has
    // to be owned by a shared pointer before the first call.
    if (!exportService_) exportService_ = VXExportService::initWithMainModel(selfPointer());
    return exportService_;
}

void VXDocument::generateImageForExport(std::function<void(imageio::ImageRef)> completion, ns::Size newSize,
                                        int64_t colorSpace, uint64_t depth) {
    exportService()->generateImageForExport(std::move(completion), newSize, colorSpace, depth);
}

void VXDocument::exportToImage() {
    if (!canExportToImage() || !imageProcessor_) return;
    VXTrackUserAction::fire(VXEditImageScreenAction::exportToImage());

    auto panel = ns::SavePanel::savePanel();
    if (auto folder = lastSavedFileDirectoryURL()) panel->directory = folder->path();
    // The suggested name drops folder and extension: /p/cat.jpg gives "cat", and a document
    // without an original path gives "Untitled".
    const std::string stem = fs::path(originalImagePath_).stem().string();
    panel->nameFieldStringValue = stem.empty() ? "Untitled" : stem;
    panel->sourcePaths = sourcePhotoPaths();

    // The options get whole pixels, rounded down: a width of 4000.7 is passed as 4000.
    const ns::Size size = imageProcessor_->imageSize();
    const imageio::Dictionary properties = imageProperties().value_or(imageio::Dictionary());
    // The options go with the sheet's callback.
    auto options =
        views().addExportOptions(panel, properties, int64_t(std::floor(size.width)), int64_t(std::floor(size.height)));
    // The views return a callable that reads the choices later; an empty one means the sheet is
    // not shown at all.
    if (!options) return;

    QWidget* window = windowControllers().empty() ? nullptr : windowControllers().front()->window();
    std::weak_ptr<VXDocument> weakSelf = selfPointer();
    // The panel is given this callback, so a strong pointer to the panel inside it could make the
    // panel keep itself alive.
    std::weak_ptr<ns::SavePanel> weakPanel = panel;
    auto write = views().exportedImageWriter();
    panel->beginSheetModalForWindow(window, [weakSelf, weakPanel, options, write](int response) {
        auto self = weakSelf.lock();
        auto chosen = weakPanel.lock();
        if (response != ns::ModalResponseOK || !self || !chosen) return;
        // What was typed in the mode shown is remembered for the next export.
        const VXDocumentViews::ExportChoices choices = options();
        // Choices and path are both read here, while the locked pointer still holds the panel; the
        // later steps use only these copies.
        const std::string path = chosen->path();
        // The export starts in a later turn of the main queue, after the sheet's callback has
        // returned, which is why document and processor are checked again.
        ns::MainQueue::async([weakSelf, choices, write, path] {
            auto doc = weakSelf.lock();
            if (!doc || !doc->imageProcessor_) return;
            doc->imageProcessor_->obtainProcessorCopyForExport(
                [weakSelf, choices, write, path](std::shared_ptr<VXImageProcessorProtocol> copy) {
                    auto doc = weakSelf.lock();
                    if (!doc) return;
                    if (!copy) {
                        VXSLOG("no processor copy for the export to %s; nothing is written", path.c_str());
                        return;
                    }
                    const auto layers = copy->layers();
                    const auto active = copy->activeLayer();
                    const auto at = std::find(layers.begin(), layers.end(), active);
                    // The sharpen layer goes in right after the active one: with the active layer
                    // at index 2 it is created at 3.
                    const size_t index = size_t(at - layers.begin());
                    const uint64_t sharpen = choices.sharpenLevel;
                    std::shared_ptr<VXIPLayer> sharpenLayer;
                    std::shared_ptr<VXHistoryManagerProtocol> history;
                    if (sharpen != 0) {
                        copy->setNotify(false);
                        history = doc->historyManager();
                        // The history manager is the document's own, not the copy's, so
                        // registration is switched off to keep the temporary layer out of the
                        // user's undo steps, and must be switched on again after rendering.
                        if (history) history->setDisableHistoryRegistration(true);
                        sharpenLayer = copy->createSharpenLayerWithLevel(sharpen, index + 1);
                        if (sharpenLayer) copy->setActiveLayer(sharpenLayer);
                    }
                    const std::string type = choices.type;
                    const imageio::Dictionary properties = choices.imageProperties;
                    copy->setExportMode(true);
                    // Metadata is taken from the history's cached copy of the original when there
                    // is one, otherwise from the original path.
                    std::string metadataSource = doc->originalImagePath_;
                    if (auto manager = doc->historyManager())
                        if (auto cached = manager->cachedPathForTextureWithPath(doc->originalImagePath_);
                            cached && !cached->empty())
                            metadataSource = *cached;
                    // The callback captures the copy, which keeps it alive until the rendering has
                    // answered.
                    doc->exportService()->generateImageForExport(
                        [weakSelf, copy, sharpenLayer, history, type, properties, path, metadataSource,
                         write](imageio::ImageRef image) {
                            // The picture is rendered: the copy is done with before the encoding.
                            if (sharpenLayer) copy->removeLayer(sharpenLayer);
                            // history is set only when a sharpen layer was asked for, so an export
                            // without sharpening leaves registration as it was.
                            if (history) history->setDisableHistoryRegistration(false);
                            copy->setNotify(true);
                            // Encoding tens of megapixels takes seconds: off the main thread, under
                            // a sheet of its own, so the window neither freezes nor looks idle.
                            const auto doc = weakSelf.lock();
                            // A QPointer turns null when its window is deleted, so a window closed
                            // during the encoding is not touched at the end.
                            QPointer<QWidget> window = doc && !doc->windowControllers().empty()
                                                           ? doc->windowControllers().front()->window()
                                                           : nullptr;
                            if (window)
                                views().beginProgress(window, VXSLocalization::localizedStringForKey("Processing..."),
                                                      true);
                            ns::DispatchQueue::global().async([image, type, properties, path, metadataSource, window,
                                                               write] {
                                // Without a writer the result counts as not saved. Only a
                                // successful write reaches the statistics, but the progress sheet
                                // is ended either way.
                                const bool saved = write && write(image, path, type, properties, metadataSource);
                                ns::MainQueue::async([saved, window] {
                                    if (saved) VXStatistics::exportedToImage();
                                    if (window) views().endProgress(window, true);
                                });
                            });
                        },
                        choices.newSize, choices.colorSpace, choices.depth, sharpen,
                        std::make_shared<VXExportProcessorAdapter>(copy));
                    // The folder is remembered for the next panel without waiting for the write to
                    // succeed: /p/out/cat.jpg gives /p/out.
                    doc->setLastSavedFileDirectoryURL(ns::URL::fileURLWithPath(fs::path(path).parent_path().string()));
                });
        });
    });
}

ns::Size VXDocument::exportImageSize() { return imageProcessor_ ? imageProcessor_->imageSize() : ns::Size{}; }

std::string VXDocument::cachedOriginalImagePath() {
    // Falls back to the original path when there is no history manager, no cached copy or an empty
    // cached path.
    if (auto manager = historyManager())
        if (auto cached = manager->cachedPathForTextureWithPath(originalImagePath_); cached && !cached->empty())
            return *cached;
    return originalImagePath_;
}
