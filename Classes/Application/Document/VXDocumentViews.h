#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/Properties.h>

#include "Classes/Common/VXCorMainModelProtocol.h"
#include "Platform/Foundation/Geometry.h"

class QWidget;
class VXEditorContext;
class VXExportDocumentAccessoryController;
class VXImageProcessorProtocol;
class VXIPLayer;
class VXLayerMenuController;
class VXColorSelectionMenuDelegate;
class VXMainMenuLayerMenuProtocol;
class VXMainModelProtocol;
class VXPreset;
class VXSPluginsInstallWindow;
namespace ns {
class SavePanel;
}

// What the document asks of the views above it: progress sheets, the export and save sheets, the
// layer menus, the preset and plug-in windows, the merge dialog's sort and the application's
// document controller. The window controller implements it and hands itself over when it makes
// its window; the document never names a view. Every answer here is the do-nothing one, so a
// build without views still runs its documents. Main thread unless a method says otherwise.
class VXDocumentViews {
public:
    virtual ~VXDocumentViews() = default;

    // The views handed over last while their owner lives (main thread). Before any window is made (a
    // document in a test or a tool) a window controller that shows no window serves, made by
    // the class name the main storyboard uses; this do-nothing base when the build has none.
    static VXDocumentViews& shared();
    // Not owned: the views serve while their owner lives.
    static void setShared(const std::weak_ptr<VXDocumentViews>& views);

    // ---- progress sheets (one per window; nothing for no window) ----
    virtual void beginProgress(QWidget* /*window*/, const std::string& /*title*/, bool /*animated*/) {}
    virtual void setProgressTitle(QWidget* /*window*/, const std::string& /*title*/) {}
    virtual void endProgress(QWidget* /*window*/, bool /*animated*/) {}
    virtual bool isProgressActive(QWidget* /*window*/) { return false; }

    // ---- the window and the application around it ----
    // The document window's own fit-to-screen switch (its first launch opens it fitted).
    virtual void switchFitScreen(QWidget* /*window*/) {}
    // The document controller hears of every mode change.
    virtual void documentModeDidChange() {}
    // The open panel, as the File menu's Open shows it.
    virtual void showOpenDocument() {}
    virtual void showBatchProcessing() {}
    // Whether a batch window has been made (the Batch command is enabled then).
    virtual bool isBatchProcessingAvailable() { return false; }

    // ---- merging ----
    // Sorts bracket paths by exposure: the paths in exposure order with their exposure values,
    // nothing when the files cannot be sorted. What it gives holds no view and runs on any
    // thread; the completion runs on the caller's.
    using SortCompletion = std::function<void(const std::optional<std::vector<std::string>>& paths,
                                              const std::optional<std::vector<double>>& evs)>;
    using PathsSorter = std::function<void(const std::vector<std::string>& paths, const SortCompletion& completion)>;
    virtual PathsSorter pathsSorter() { return {}; }
    // Opens the merge document of the request (reusing a document that has no picture yet).
    virtual void openHDRMerge(const VXHDRMergeRequest& /*request*/) {}

    // ---- layers and presets ----
    virtual std::shared_ptr<VXLayerMenuController> makeLayerMenuController(const VXEditorContext& /*editor*/) {
        return nullptr;
    }
    virtual std::shared_ptr<VXMainMenuLayerMenuProtocol> mainMenuSideOf(
        const std::shared_ptr<VXLayerMenuController>& /*controller*/) {
        return nullptr;
    }
    // What the View menu's Background colours report to: the canvas of the window's main view.
    virtual std::shared_ptr<VXColorSelectionMenuDelegate> backgroundMenuDelegate() { return nullptr; }
    // The main menu's layer items let go of the layers they were made for.
    virtual void dropLayerMenuLinks() {}
    // The naming sheet, then a preset of the layer.
    virtual void createPreset(const std::shared_ptr<VXIPLayer>& /*layer*/,
                              const std::shared_ptr<VXImageProcessorProtocol>& /*processor*/) {}
    virtual void installPresetLayers(const std::shared_ptr<VXPreset>& /*preset*/,
                                     const std::shared_ptr<VXImageProcessorProtocol>& /*processor*/) {}

    // ---- windows of their own ----
    // The debug window over a freshly loaded document, when the developer settings ask for it.
    virtual void showDebugWindowWhenAsked(const std::shared_ptr<VXMainModelProtocol>& /*model*/) {}
    virtual std::shared_ptr<VXSPluginsInstallWindow> makePluginsInstallWindow(const std::string& /*productName*/,
                                                                              const std::string& /*applicationName*/,
                                                                              const std::string& /*applicationUUID*/) {
        return nullptr;
    }

    // ---- saving, exporting and printing ----
    // The save panel's accessory (the package options) for the document, put into the panel.
    virtual std::shared_ptr<VXExportDocumentAccessoryController> addSaveAccessory(
        const std::shared_ptr<VXMainModelProtocol>& /*model*/, ns::SavePanel& /*panel*/) {
        return nullptr;
    }
    // What the export sheet's options say once Save is pressed.
    struct ExportChoices {
        int64_t colorSpace = 0;
        uint64_t depth = 8;
        uint64_t sharpenLevel = 0;
        std::string type;
        imageio::Dictionary imageProperties;
        ns::Size newSize;
    };
    // Puts the export options for a picture with these properties and size into the panel. The
    // answer reads the options (and keeps what was typed for the next export); empty when no
    // options could be made.
    virtual std::function<ExportChoices()> addExportOptions(const std::shared_ptr<ns::SavePanel>& /*panel*/,
                                                            const imageio::Dictionary& /*properties*/,
                                                            int64_t /*width*/, int64_t /*height*/) {
        return {};
    }
    // Writes an exported picture with the source photo's metadata; false (after telling the
    // user) when it cannot. What it gives holds no view and runs on any thread.
    using ImageWriter =
        std::function<bool(const imageio::ImageRef& image, const std::string& path, const std::string& type,
                           const imageio::Dictionary& properties, const std::string& metadataSource)>;
    virtual ImageWriter exportedImageWriter() { return {}; }
    // Makes the raster a picture prints as; the same on any thread.
    using Rasterizer = std::function<QImage(const imageio::Image& image)>;
    virtual Rasterizer printRasterizer() { return {}; }
};
