// What the documents ask of their views, answered by the one window controller with the sheets,
// panels and controllers of the user stories.
#include "Classes/Application/Window/VXWindowController.h"

#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXColorSelectionMenu.h"
#include "Classes/Common/VXMainProtocol.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugWindowController.h"
#include "Classes/Application/UserStories/VXDevelopSettingsManager.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXExportDocumentAccessoryController.h"
#include "Classes/Application/UserStories/VXExportHelper.h"
#include "Classes/Application/UserStories/VXExportOptionsView.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"
#include "Classes/Application/UserStories/VXVelmoraPluginsInstallWindow.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/SavePanel.h"

namespace {

// The cast gives null when the application has no delegate or one of another class. The three
// commands below that use it test for null and then do nothing.
std::shared_ptr<VXDocumentController> applicationDocumentController() {
    return std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
}

}  // namespace

// ---- progress sheets ----

void VXWindowController::beginProgress(QWidget* window, const std::string& title, bool animated) {
    VXProgress::beginProgressForWindow(window, title, animated);
}

void VXWindowController::setProgressTitle(QWidget* window, const std::string& title) {
    // VXProgress takes the title before the window here, the reverse of beginProgressForWindow
    // above.
    VXProgress::setTitle(title, window);
}

void VXWindowController::endProgress(QWidget* window, bool animated) {
    VXProgress::endProgressForWindow(window, animated);
}

bool VXWindowController::isProgressActive(QWidget* window) { return VXProgress::isProgressActive(window); }

// ---- the window and the application around it ----

void VXWindowController::switchFitScreen(QWidget* window) {
    // A null window or a widget of another class casts to null, so the request is ignored for
    // windows that are not a VXWindow.
    if (auto* own = qobject_cast<VXWindow*>(window)) own->switchFitScreen();
}

void VXWindowController::documentModeDidChange() {
    if (auto controller = applicationDocumentController()) controller->modeDidChange();
}

void VXWindowController::showOpenDocument() {
    if (auto controller = applicationDocumentController()) controller->openDocument(nullptr);
}

void VXWindowController::showBatchProcessing() {
    if (auto controller = applicationDocumentController()) controller->showBatchProcessing();
}

bool VXWindowController::isBatchProcessingAvailable() { return VXVelmoraBatchProcessing::isAvailable(); }

// ---- merging ----

VXDocumentViews::PathsSorter VXWindowController::pathsSorter() {
    // The sorted paths arrive through the completion, not as a return value. The function captures
    // nothing, so a document may keep it longer than this controller lives.
    return [](const std::vector<std::string>& paths, const SortCompletion& completion) {
        VXHDRMergeViewController::sortPathsByEvs(paths, completion);
    };
}

void VXWindowController::openHDRMerge(const VXHDRMergeRequest& request) {
    // The cast is made on the address because a failed pointer cast gives null, while a failed
    // reference cast would throw. With a shared controller of another class, nothing is opened.
    if (auto* controller = dynamic_cast<VXCorDocumentController*>(&ns::DocumentController::sharedDocumentController()))
        controller->doOpenDocumentWithURLs(request.urls, request.settings);
}

// ---- layers and presets ----

std::shared_ptr<VXLayerMenuController> VXWindowController::makeLayerMenuController(const VXEditorContext& editor) {
    return std::make_shared<VXLayerMenuController>(editor);
}

std::shared_ptr<VXMainMenuLayerMenuProtocol> VXWindowController::mainMenuSideOf(
    const std::shared_ptr<VXLayerMenuController>& controller) {
    // The pointer only converts to the menu's interface: both sides share one object and its
    // ownership, and a null controller stays null.
    return controller;
}

// Two things have to hold for a result: the window's content controller offers VXMainProtocol, and
// the preview handler it returns also implements the colour menu's delegate. The caller gets null
// if either fails, also when the window has no content controller.
std::shared_ptr<VXColorSelectionMenuDelegate> VXWindowController::backgroundMenuDelegate() {
    const auto main = std::dynamic_pointer_cast<VXMainProtocol>(contentViewController_);
    return main ? std::dynamic_pointer_cast<VXColorSelectionMenuDelegate>(main->previewHandler()) : nullptr;
}

void VXWindowController::dropLayerMenuLinks() { VXLayerMenuController::removeLinksToLayer(); }

void VXWindowController::createPreset(const std::shared_ptr<VXIPLayer>& layer,
                                      const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    VXPresetHelpers::create(nullptr, layer, processor);
}

void VXWindowController::installPresetLayers(const std::shared_ptr<VXPreset>& preset,
                                             const std::shared_ptr<VXImageProcessorProtocol>& processor) {
    VXPresetHelpers::installLayersCreatedWithPreset(preset, processor);
}

// ---- windows of their own ----

void VXWindowController::showDebugWindowWhenAsked(const std::shared_ptr<VXMainModelProtocol>& model) {
    // The setting is read on each call, so switching it on or off counts from the next call and
    // needs no new window controller.
    if (VXDevelopSettingsManager::sharedInstance().showDebugWindow())
        VXVelDebugWindowController::showDebugWindowWithMainModel(model);
}

std::shared_ptr<VXSPluginsInstallWindow> VXWindowController::makePluginsInstallWindow(
    const std::string& productName, const std::string& applicationName, const std::string& applicationUUID) {
    // The caller sees only the base class, but the overrides of VXVelmoraPluginsInstallWindow do
    // the work. The three strings go straight to the base constructor, which that class inherits.
    return std::make_shared<VXVelmoraPluginsInstallWindow>(productName, applicationName, applicationUUID);
}

// ---- saving, exporting and printing ----

std::shared_ptr<VXExportDocumentAccessoryController> VXWindowController::addSaveAccessory(
    const std::shared_ptr<VXMainModelProtocol>& model, ns::SavePanel& panel) {
    auto accessory = VXExportDocumentAccessoryController::initWithMainModel(model);
    // A missing accessory sets a null view on the panel, so a view left there by an earlier call
    // does not stay. The caller then gets null as well and has to test for it.
    panel.setAccessoryView(accessory ? accessory->view() : nullptr);
    return accessory;
}

std::function<VXDocumentViews::ExportChoices()> VXWindowController::addExportOptions(
    const std::shared_ptr<ns::SavePanel>& panel, const imageio::Dictionary& properties, int64_t width, int64_t height) {
    // The view goes with the last callback that needs it.
    std::shared_ptr<VXExportOptionsView> view(
        VXExportOptionsView::exportOptionsViewWithMetadata(properties, std::nullopt, 16, width, height),
        [](VXExportOptionsView* v) {
            // A shared pointer built with its own deleter runs it even for a null pointer, hence
            // the test. deleteLater puts the deletion off until control is back in the event loop,
            // so the last reference may go while one of the view's own handlers is still running.
            if (v) v->deleteLater();
        });
    // Without a view the result is an empty function. Callers have to test it first, since calling
    // an empty std::function throws std::bad_function_call.
    if (!view) return {};
    view->addViewToSavePanel(panel);
    // The capture is a shared reference, so the view lives as long as the returned function or a
    // copy of it. The choices are read when the function is called, not when the panel is set up,
    // and a later call reads them again.
    return [view] {
        // This has to come before the reads below, so that whatever it changes in the view is part
        // of the choices returned.
        view->saveButtonPushed();
        // The view knows its colour space only as an index into its list, and VXExportHelper turns
        // that into the real one. The depth is cast because braces refuse an implicit narrowing
        // conversion.
        return ExportChoices{.colorSpace = VXExportHelper::colorSpaceForOptionsViewIndex(view->colorSpaceIndex()),
                             .depth = uint64_t(view->depth()),
                             .sharpenLevel = view->sharpenLevel(),
                             .type = view->type(),
                             .imageProperties = view->imageProperties(),
                             .newSize = view->newSize()};
    };
}

VXDocumentViews::ImageWriter VXWindowController::exportedImageWriter() {
    // Nothing is captured, so the writer does not depend on this window and stays usable after it
    // closes. The result of saveImage goes back to the document unchanged.
    return [](const imageio::ImageRef& image, const std::string& path, const std::string& type,
              const imageio::Dictionary& properties, const std::string& metadataSource) {
        return VXExportHelper::saveImage(image, path, type, properties, metadataSource);
    };
}

VXDocumentViews::Rasterizer VXWindowController::printRasterizer() {
    // Like the writer above, this holds no state and can be copied or kept freely.
    return [](const imageio::Image& image) { return VXCanvasImage::rasterFromBitmap(image); };
}
