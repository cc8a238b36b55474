#pragma once

#include <any>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/NSImage.h>
#include <Platform/ImageIO/Properties.h>

#include "Classes/Application/Document/VXDocumentMenu.h"
#include "Classes/Application/Document/VXDocumentTypes.h"
#include "Classes/Application/Document/VXPluginsMenuDelegate.h"
#include "Classes/Application/ViewModels/VXImageProcessorViewModel.h"
#include "Classes/Common/VXHistoryPopoverMainModelProtocol.h"
#include "Classes/Common/VXKeyEventMainModelProtocol.h"
#include "Classes/Common/VXMainMenuMainModelProtocol.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXOnboardingMainModelProtocol.h"
#include "Classes/Common/VXShareMainModelProtocol.h"
#include "Classes/Common/VXTopbarMainModelProtocol.h"
#include "Classes/Common/VXTouchBarMainModelProtocol.h"
#include "Classes/Common/VXUIReactionMainModelProtocol.h"
#include "Classes/Common/VXUIValidatorMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXExportService.h"
#include "Platform/AppKit/FileWrapper.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Qt/Document.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

class VXDocumentViews;
class VXExportDocumentAccessoryController;
class VXHistoryManagerProtocol;
class VXImageProtocol;
class VXIPLayer;
class VXLayerMaskProtocol;
class VXLayerMenuController;
class VXMaskProtocol;
class VXMenuItemSlider;
class QMenu;
class VXSPluginsInstallWindow;
class VXPreset;
class VXUIReactionProtocol;
class VXUIValidatorProtocol;

// The services a load reaches for that other parts of the application bring. Each is bound to
// what the build has; tests put doubles in their place.
struct VXDocumentLoadingHooks {
    using Presets = std::vector<std::shared_ptr<VXPreset>>;
    // A preset of the library by UUID, or nothing.
    std::function<std::shared_ptr<VXPreset>(const std::string& uuid)> findPreset;
    // The presets of a group, or nothing when the group is unknown.
    std::function<std::optional<Presets>(const std::string& group)> loadPresetsFromGroup;
    // Adds the preset's layers to the processor (with its own history step).
    std::function<void(const std::shared_ptr<VXPreset>&, const std::shared_ptr<VXImageProcessorProtocol>&)>
        installPresetLayers;
    // Gives the processor's active layer the default workspace.
    std::function<void(const std::shared_ptr<VXImageProcessorProtocol>&)> resetActiveLayerToDefaultWorkspace;
    // Analytics: an image is opened (raw or not); editing starts.
    std::function<void(bool raw)> openImageEvent;
    std::function<void()> startEditingEvent;
    // Outside plug-in mode, once no sheet covers the window after a load.
    std::function<void(QWidget* window)> checkHostPlugins;

    static VXDocumentLoadingHooks& shared();
    static VXDocumentLoadingHooks defaults();
};

// A command that waits for the Hand mode: 1 save, 2 save as, 3 print, 4 run the plug-in of the
// menu tag; {0, 0} when nothing waits.
struct VXDocumentActionStruct {
    uint64_t action = 0;
    int64_t tag = 0;
    bool operator==(const VXDocumentActionStruct&) const = default;
};

// The application's document and the main model of every controller: it owns the app state,
// the image processor, the history managers and the other per-document collaborators, knows the
// original image and loads it. All documents are shown by one shared window controller. Made with
// std::make_shared (or by the injector); main thread only.

class VXDocument : public ns::Document,
                   public VXMainModelProtocol,
                   public VXAppStateDelegateProtocol,
                   public VXExportMainModelProtocol,
                   public VXOnboardingMainModelProtocol,
                   public VXUIReactionMainModelProtocol,
                   public VXUIValidatorMainModelProtocol,
                   public VXTopbarMainModelProtocol,
                   public VXTouchBarMainModelProtocol,
                   public VXShareMainModelProtocol,
                   public VXHistoryPopoverMainModelProtocol,
                   public VXMainMenuMainModelProtocol,
                   public VXKeyEventMainModelProtocol,
                   public VXPluginsMenuDelegate {
public:
    VXDocument();
    ~VXDocument() override;

    // ---- class ----
    // Made on first use; dropped when the last document closes.
    static std::shared_ptr<ns::WindowController> sharedWindowController();
    static std::shared_ptr<ns::WindowController> sharedWindowControllerIfMade();
    // The scene "VXWindowController" of the main storyboard.
    static std::shared_ptr<ns::WindowController> createMainDocumentController();
    static void dropSharedWindowController();
    static bool autosavesInPlace() { return false; }

    // ---- collaborators ----
    // Made once, on first use after the document is owned, and handed with the document to every
    // controller it is given to.
    std::shared_ptr<const VXEditorContext> editorContext() override;
    std::shared_ptr<VXAppStateService> appState() override;
    const std::shared_ptr<VXImageProcessorProtocol>& imageProcessor() const { return imageProcessor_; }
    void setImageProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor);
    const std::shared_ptr<VXImageProcessorViewModel>& imageProcessorWrapper() const { return imageProcessorWrapper_; }
    void setImageProcessorWrapper(const std::shared_ptr<VXImageProcessorViewModel>& wrapper);
    // The alternate manager while a tool keeps one, else the own one (made on first use; nothing
    // when the injector has no history manager).
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() override;
    // The own manager as it stands, never made here.
    const std::shared_ptr<VXHistoryManagerProtocol>& ownHistoryManager() const { return historyManager_; }
    void setHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager);
    const std::shared_ptr<VXHistoryManagerProtocol>& alternateHistoryManager() const { return alternateHistoryManager_; }
    void setAlternateHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager);
    std::shared_ptr<VXHistoryManagerProtocol> newHistoryManager();
    std::shared_ptr<VXUIValidatorProtocol> validator() override;
    std::shared_ptr<VXUIReactionProtocol> reaction() override;
    VXHistoryManagerProtocol* currentHistoryManager() override { return historyManager().get(); }
    std::shared_ptr<VXObject> mainViewController();

    // ---- hooks of product documents ----
    virtual VXProtocol imageProcessorConcreteProtocol() const { return "VXImageProcessorProtocol"; }
    virtual void configureImageProcessor();
    // The original file, or its cached copy when the file has gone.
    virtual std::vector<ns::URL> urlsToLoad();
    // The user's photos the document was made from, which a save may be asked to replace.
    virtual std::vector<std::string> sourcePhotoPaths() const;
    virtual bool isShowUserOboarding() const { return true; }

    void makeImageProcessor();
    void cancelAllOperations();
    void runBlockWithoutHistoryRegistration(const std::function<void()>& block);
    bool hasChanges() const;
    bool isDocumentEdited() const override;
    void resetChanges();
    ns::URL cachedUrlForPath(const std::string& path);
    ns::URL cachedUrlForUrl(const ns::URL& url) { return cachedUrlForPath(url.path()); }
    std::optional<ns::URL> lastSavedFileDirectoryURL();
    void setLastSavedFileDirectoryURL(const std::optional<ns::URL>& url);
    bool isWinCompatibleEnabled() const;
    void rasterizeLayer(const std::shared_ptr<VXIPLayer>& layer);

    std::string originalImagePath() const override { return originalImagePath_; }
    void setOriginalImagePath(const std::string& path) { originalImagePath_ = path; }
    const std::string& originalImageName() const { return originalImageName_; }
    void setOriginalImageName(const std::string& name);
    std::optional<ns::URL> originalImageURL();
    const std::shared_ptr<VXImageProtocol>& processedThumbnail() const { return processedThumbnail_; }

    // ---- thumbnails and image properties ----
    // A different object is stored, drops the preview and posts kVXProcessedThumbnailDidChange.
    void setProcessedThumbnail(std::shared_ptr<VXImageProtocol> thumbnail);
    const std::shared_ptr<VXImageProtocol>& quickLookThumbnail() const { return quickLookThumbnail_; }
    void setQuickLookThumbnail(std::shared_ptr<VXImageProtocol> thumbnail) { quickLookThumbnail_ = std::move(thumbnail); }
    // Made on first read by generateThumbnail and kept; none when nothing gives one.
    const std::optional<imageio::NSImage>& preview();
    void setPreview(std::optional<imageio::NSImage> preview) { preview_ = std::move(preview); }
    // The processed thumbnail turned as the processor is, else the original file's picture at
    // most 100 pixels long.
    std::optional<imageio::NSImage> generateThumbnail();
    // The original file's properties without orientation, read once (a failed read is tried
    // again next time).
    const std::optional<imageio::Dictionary>& imageProperties() override;
    static std::optional<imageio::Dictionary> extractProperties(const imageio::ImageSourceRef& source);

    void reactionMark(int64_t mark) override;

    // ---- command reactions ----
    // The commands the reaction object hands to the document, by user-interface identifier.
    // A mask command without a layer acts on the edited layer, else on the active one.
    void reactionVXUIIdCreateHDR(const ns::Value& /*object*/) override {}
    void reactionVXUIIdCancelHDR(const ns::Value& /*object*/) override {}
    void reactionVXUIIdPresetsFolder(const ns::Value& object) override;
    void reactionVXUIIdWorkspacesFolder(const ns::Value& object) override;
    void reactionVXUIIdFilterReset(const ns::Value& object) override;
    void reactionVXUIIdMaskSubbarMenu(const ns::Value& object) override;
    void reactionVXUIIdMaskEnable(const ns::Value& object) override;
    void reactionVXUIIdMaskShow(const ns::Value& object) override;
    void reactionVXUIIdMaskCreateLuminosity(const ns::Value& object) override;
    void reactionVXUIIdMaskClear(const ns::Value& object) override;
    void reactionVXUIIdMaskInvert(const ns::Value& object) override;
    void reactionVXUIIdMaskFill(const ns::Value& object) override;
    void reactionVXUIIdMaskCopy(const ns::Value& object) override;
    void reactionVXUIIdMaskPaste(const ns::Value& object) override;
    void reactionVXUIIdMaskDelete(const ns::Value& object) override;
    void reactionVXUIIdBrushSubbarMenu(const ns::Value& object) override;
    void reactionVXUIIdBrushContextMenu(const ns::Value& object) override;
    void reactionVXUIIdBackspaceReaction(const ns::Value& object) override;
    void reactionVXUIIdDoneReaction(const ns::Value& object) override;
    void reactionVXUIIdResetReaction(const ns::Value& object) override;
    void reactionVXUIIdPenAdjustRadius(const ns::Value& object) override;
    void reactionVXUIIdPenAdjustOpacity(const ns::Value& object) override;
    void reactionVXUIIdEnterReaction() override;
    void reactionVXUIIdEscReaction() override;
    void enterReactionHandlerForDodgeBurnAndAdjGradient();
    void filterTransformLensCorrectionReset();
    // Positions from the layer's own level up to the top level; none when it is not in the stack.
    std::optional<std::vector<std::size_t>> indexPathForLayer(const std::shared_ptr<VXIPLayer>& layer);
    // Holds the processor copy from its making until the luminosity mask is on the layer.
    const std::shared_ptr<VXImageProcessorProtocol>& createLuminosityMaskProcessor() const {
        return createLuminosityMaskProcessor_;
    }
    // The layer a mask command acts on.
    std::shared_ptr<VXIPLayer> maskTargetLayer(const ns::Value& object);
    // Commands without a document reaction.
    void feather(const ns::Value& /*object*/) {}
    void density(const ns::Value& /*object*/) {}
    void showMaskAsGrayscale(const ns::Value& /*object*/) {}
    void showMaskAsOverlay(const ns::Value& /*object*/) {}
    void showEmailCollectorController() {}

    // ---- what the reaction and the validator read and change ----
    void showWindows() override { ns::Document::showWindows(); }
    std::string originalImageName() override { return originalImageName_; }
    void zoomWithType(int type) override;
    void zoomWithPercent(double percent) override;
    bool isFitToScreen() override;
    bool singleViewMode() override;
    void setSingleViewMode(bool on) override;
    bool quickCompareEnabled() override;
    void setQuickCompareEnabled(bool on) override;
    bool compareEnabled() override;
    void setCompareEnabled(bool on) override;
    void collapseAllFilters() override;
    void expandAllFilters() override;
    bool isFilterCatalogVisible() override;
    void setFilterCatalogVisible(bool visible) override;
    void radialGradientToolInvertButtonClicked() override;
    bool isImageFullScreen() override;
    void setImageFullScreen(bool fullScreen) override;
    bool mainWindowHasSheet() override;
    void toggleCurrentWindowFullScreen() override;
    void activateApplication() override;
    void beginProgress(const std::string& title) override;
    void endProgress() override;
    int64_t brushDrawState() override;
    void brushSetDrawState(int64_t state) override;
    void brushChangeBrushRadiusWithStep(double step) override;
    void brushChangeSoftnessWithStep(double step) override;
    void brushChangeOpacityWithStep(double step) override;
    void brushResetSettings() override;
    void cloneChangeCloneBrushRadiusWithStep(double step) override;
    void cloneChangeCloneSoftnessWithStep(double step) override;
    void cloneResetSettings() override;
    void eraseChangeEraseBrushRadiusWithStep(double step) override;
    void eraseResetSettings() override;
    // The dodge-and-burn tool's settings; nothing outside its mode.
    void dodgeBurnChangeBrushRadiusWithStep(double step) override;
    void dodgeBurnChangeSoftnessWithStep(double step) override;
    int64_t dodgeBurnState() override;
    void dodgeBurnSetState(int64_t state) override;
    std::shared_ptr<VXTCropDescription> cropDescription() override;
    const void* cropModeSettingsIdentity() override;
    ns::Size canvasSize() override;
    void setEditedLayer(const std::shared_ptr<VXIPLayer>& layer) override;
    std::vector<std::shared_ptr<VXIPLayer>> layers() override;
    std::shared_ptr<VXIPLayer> activeLayer() override;
    void setActiveLayer(const std::shared_ptr<VXIPLayer>& layer) override;
    // Layers made from files belong to the layer commands; until they come, none is made.
    std::shared_ptr<VXIPLayer> createOriginalImageLayerAtIndex(std::size_t index, const std::string& imageName) override;
    void createBracketImageLayerAtIndex(std::size_t index, const std::string& layerName, const std::string& imageURL,
                                        std::function<void(std::shared_ptr<VXIPLayer>)> completion) override;
    std::shared_ptr<VXEffectParameterProtocol> effectParameter(const std::string& parameterIdentifier,
                                                               const std::string& effectIdentifier) override;
    const void* effectIdentity(const std::string& effectIdentifier) override;
    bool canExportToImage() override { return documentLoaded_; }
    std::shared_ptr<VXIPLayer> editedLayer() override;
    bool canEditLayer(const std::shared_ptr<VXIPLayer>& layer) override;
    bool canReadMaskFromPasteboard() override;
    bool isZoomInAvailable() override;
    bool isZoomOutAvailable() override;
    bool showMask() override;
    bool brushIsBrushRadiusMax() override;
    bool brushIsBrushRadiusMin() override;
    bool brushIsSoftnessMax() override;
    bool brushIsSoftnessMin() override;
    bool cloneIsCloneBrushRadiusMax() override;
    bool cloneIsCloneBrushRadiusMin() override;
    bool cloneIsCloneSoftnessMax() override;
    bool cloneIsCloneSoftnessMin() override;
    bool eraseIsEraseBrushRadiusMax() override;
    bool eraseIsEraseBrushRadiusMin() override;
    bool dodgeBurnIsBrushRadiusMax() override;
    bool dodgeBurnIsBrushRadiusMin() override;
    bool dodgeBurnIsSoftnessMax() override;
    bool dodgeBurnIsSoftnessMin() override;

    // ---- what the keyboard shortcuts read and change ----
    bool hasCurrentWindow() override;
    bool isCurrentWindowKey() override;
    bool isFirstResponderTextView() override;
    bool isProgressActiveOnCurrentWindow() override;
    bool canEditActiveLayer() override;
    // 0 rotates left, 1 right; the processor registers the step in the history.
    void rotateFlip(int direction) override;
    void invertEditedLayerMask() override;
    bool isImageInfoAvailable() override;
    void setImageInfoAvailable(bool available) override;
    void toggleClippedPixels() override;
    void setShowMask(bool show) override;
    void dodgeBurnChangeStrengthWithStep(double step) override;
    void showBatchProcessing() override;

    // ---- mask and brush menus ----
    // The separator entry of an item list; every other entry is a mark.
    static constexpr const char* kVXMaskMenuSeparator = "kVXMaskMenuSeparator";
    // Type 0 the plain menu, 1 the toolbar popover, 2 the same with the arrow up; none otherwise.
    VXDocumentMenu editMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type);
    VXDocumentMenu editMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type, const ns::Array& items);
    // About the edited layer; the density and feather sliders follow in the brush mode.
    std::shared_ptr<VXASuperMenu> maskMenuForSubbar();
    // Closing it calls the callback, then lets the pen-pressure items go.
    std::shared_ptr<VXASuperMenu> brushMenuForSubbarWithCloseCallback(std::function<void()> callback);
    std::shared_ptr<VXASuperMenu> brushMenuForSubbar() { return brushMenuForSubbarWithCloseCallback(nullptr); }
    // The sub-bar or context menu on screen, kept while it shows.
    const std::shared_ptr<VXASuperMenu>& shownMenu() const { return shownMenu_; }
    // Kept between requests until the brush menu closes.
    std::shared_ptr<VXSuperMenuItem> penAdjustRadiusItem();
    std::shared_ptr<VXSuperMenuItem> penAdjustOpacityItem();
    int penAdjustRadiusItemState();
    int penAdjustOpacityItemState();
    std::shared_ptr<VXMenuItemSlider> densitySliderForLayer(const std::shared_ptr<VXIPLayer>& layer);
    std::shared_ptr<VXMenuItemSlider> featherSliderForLayer(const std::shared_ptr<VXIPLayer>& layer);
    // Only in the brush and clone modes.
    std::shared_ptr<VXMenuItemSlider> sizeSlider();
    std::shared_ptr<VXMenuItemSlider> softnessSlider();
    std::shared_ptr<VXMenuItemSlider> opacitySlider();
    // The target and action of the slider items, so that menus treat them as enabled.
    void fakeMethod() {}

    // ---- Plugins menu and menu items ----
    // Tags of the Plugins menu in order; 50 is a separator.
    virtual std::vector<int64_t> pluginMenuTags();
    // Type 0 the plain submenu of the main menu, 1 the popover of the toolbar's Plugins button.
    VXDocumentMenu pluginsMenuWithType(uint64_t type);
    // The main menu's plain forms of the mask and Plugins menus.
    std::shared_ptr<ns::Menu> mainMenuMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, int64_t type) override {
        return editMaskMenuForLayer(layer, static_cast<uint64_t>(type)).plain;
    }
    std::shared_ptr<ns::Menu> mainMenuPluginsMenu(int64_t type) override {
        return pluginsMenuWithType(static_cast<uint64_t>(type)).plain;
    }
    // The document's one layer-menu controller, made on first use.
    std::shared_ptr<VXMainMenuLayerMenuProtocol> layerMenuController() override;
    std::shared_ptr<VXColorSelectionMenuDelegate> keyWindowBackgroundMenuDelegate() override;
    std::shared_ptr<VXLayerMenuController> layerMenus();
    VXDocumentMenuItem pluginsMenuItemForTag(int64_t tag, VXMenuItemClass itemClass);
    static std::optional<std::string> exportToAppIdForPluginMenuItemTag(int64_t tag);
    VXDocumentMenuItem menuItemWithTitle(const std::string& title, const std::string& action, VXMenuItemClass itemClass,
                                         int64_t tag = 0, bool localized = true);
    // An item that runs the mark on the layer; none when the validator hides the mark or gives
    // it no title.
    VXDocumentMenuItem itemForMark(int64_t mark, const std::shared_ptr<VXIPLayer>& layer, VXMenuItemClass itemClass);
    static void addItem(const VXDocumentMenuItem& item, const VXDocumentMenu& menu);
    // The actions of the document's items, by name: "menuAction:", "launchPlugin:",
    // "installPlugins:", "fakeMethod"; false for an action of someone else.
    bool performMenuAction(const ns::MenuItem& item);
    void menuAction(const std::string& identifier, const std::any& representedObject);
    void launchPlugin(int64_t tag, std::size_t positionInMenu);
    // Plain items of the host plug-in installer are also hidden in plug-in mode.
    bool validateMenuItem(ns::MenuItem& item);
    bool validateMenuItem(VXSuperMenuItem& item);
    // Has the popover menu ask the document about its items each time it shows.
    void validatePopoverItems(const std::shared_ptr<VXSuperMenu>& menu);
    // Opens the installer window of the host plug-ins.
    void installPlugins(const void* sender);
    const std::shared_ptr<VXSPluginsInstallWindow>& pluginsInstallWindow() const { return pluginsInstallWindow_; }
    // Fills a window-system menu from the plain Plugins menu each time it is about to show.
    void bindPluginsMenu(QMenu* menu);
    // Who runs a chosen item: the document's own plug-in round trip unless another is set.
    const std::shared_ptr<VXPluginsMenuDelegate>& pluginsMenuDelegate() const { return pluginsMenuDelegate_; }
    void setPluginsMenuDelegate(std::shared_ptr<VXPluginsMenuDelegate> delegate) { pluginsMenuDelegate_ = std::move(delegate); }
    VXPluginsMenuDelegate& pluginsMenuTarget();

    // ---- package ----
    static constexpr const char* kPackageType = VXDocumentTypes::kPackageType;
    // The options from the user defaults when the document has none of its own.
    std::shared_ptr<ns::FileWrapper> fileWrapperOfType(const std::string& typeName);
    // Always a package; the document counts as saved afterwards.
    std::shared_ptr<ns::FileWrapper> fileWrapperOfType(const std::string& typeName, bool saveHistory,
                                                       bool removeOriginalCachedTextures, bool removeCachedOrigImage);
    bool readFromFileWrapper(const ns::FileWrapper& wrapper, const std::string& typeName,
                             const std::optional<std::string>& replaceOrigImgResourceHistoryWithImageAtPath = std::nullopt);
    // A flat property-list package; other types answer true unread (images open by path).
    bool readFromData(const ns::Data& data, const std::string& typeName);
    const std::shared_ptr<ns::FileWrapper>& documentFileWrapper() const { return documentFileWrapper_; }
    std::optional<bool> needSaveFullHistory() const { return needSaveFullHistory_; }
    void setNeedSaveFullHistory(std::optional<bool> v) { needSaveFullHistory_ = v; }
    std::optional<bool> deleteOrigResources() const { return deleteOrigResources_; }
    void setDeleteOrigResources(std::optional<bool> v) { deleteOrigResources_ = v; }
    // Keys a product document adds to the package's Info.plist, and reads back.
    virtual ns::Dictionary additionalProperties() { return {}; }
    virtual void readAddtionalPropertiesInfo(const ns::Dictionary& /*info*/) {}
    virtual void migrateToCompressedTextures() {}

    // ---- export ----
    bool canExportToImage() const { return documentLoaded_; }
    // The export command: save panel with the options, render on a copy, write with metadata.
    void exportToImage() override;
    // Made on first use.
    std::shared_ptr<VXExportService> exportService();
    void generateImageForExport(std::function<void(imageio::ImageRef)> completion, ns::Size newSize,
                                int64_t colorSpace, uint64_t depth) override;
    // The processor's full image size.
    ns::Size exportImageSize() override;
    // The history's cached copy of the original file when it has one, else the file.
    std::string cachedOriginalImagePath() override;
    std::shared_ptr<VXExportProcessorProtocol> exportImageProcessor() override;
    QWidget* exportWindow() override { return currentWindow(); }

    // ---- saving and printing ----
    // Save, save as and print wait until the editor is back in the Hand mode.
    void saveDocument(const void* sender) override;
    void saveDocumentAs(const void* sender) override;
    void printDocument(const void* sender) override;
    // Runs the action now in the Hand mode, otherwise once a transition to it has ended.
    void applyChangesBeforeAction(VXDocumentActionStruct action);
    void performTransitToHandBeforeAction(VXDocumentActionStruct action);
    void onTransitEndNotification();
    const VXDocumentActionStruct& documentActionStruct() const { return documentActionStruct_; }
    // The one-time notice before the first save; true to go on.
    bool showAlertBeforeSaving();
    bool prepareSavePanel(ns::SavePanel& panel) override;
    // Renders a fresh quick-look thumbnail on a copy of the processor, then writes.
    void saveToURL(const ns::URL& url, const std::string& typeName, ns::SaveOperationType operation,
                   SaveCompletion completion) override;
    // The package; zipped in place when the Windows-compatible form is on.
    bool writeToURL(const ns::URL& url, const std::string& typeName, ns::Error* error) override;
    std::string fileNameExtensionForType(const std::string& typeName, ns::SaveOperationType operation) const override;
    std::vector<std::string> writableTypes() const override { return {kPackageType}; }
    const std::shared_ptr<VXExportDocumentAccessoryController>& documentAccessoryController() const {
        return documentAccessoryController_;
    }
    const std::shared_ptr<VXImageProcessorProtocol>& quickLookThumbnailProcessor() const {
        return quickLookThumbnailProcessor_;
    }
    // Renders the full picture, then prints it.
    void printDocumentHandler(const void* sender);
    std::shared_ptr<ns::PrintOperation> printOperationWithSettings(const ns::Dictionary& settings, ns::Error* error) override;
    bool shouldChangePrintInfo(const ns::PrintInfo& /*info*/) override { return true; }
    // Names the document after the contents opened, or as the host names the image.
    void setDisplayNameWhenUrlOfContents(const ns::URL& url);
    // The domain of the errors the application makes (a setting).
    static std::string errorDomain();

    // ---- running plug-ins on the picture ----
    static constexpr uint64_t kNoPluginIndex = uint64_t(INT64_MAX);
    // The action of every Plugins menu item: notes the list entry, then runs once in Hand.
    void launchPlugin(const ns::MenuItem& item);
    // The same for an item given by its tag and its position in the menu it was chosen from.
    void launchPluginForMenuChoice(int64_t tag, std::size_t position) override;
    void launchPluginForMenuItem(int64_t tag);
    // Renders the picture at 8 bits and hands it to launchPSPlugin on a later main-queue turn.
    void launchPluginWithPath(const std::optional<std::string>& pluginPath, const std::optional<std::string>& layerName);
    struct PluginLaunchRequest {
        imageio::ImageRef image;
        std::string pluginPath;
        std::string newTextureName;
    };
    void launchPSPlugin(const PluginLaunchRequest& request);
    // The filter works on a TIFF of the picture; its result becomes a new image layer above the
    // active one, as one history step.
    void launchPluginAtPath(const std::string& pluginPath, const imageio::ImageRef& image, const std::string& newLayerName);
    static void removeTempPluginImgAtPath(const std::string& path);
    // "<private temporary folder>/QuarnelPlugin-<document>-<processor clock>.tiff".
    std::string temporaryPluginImagePath() const;
    uint64_t selectedRecentPluginMenuIndex() const { return selectedRecentPluginMenuIndex_; }
    void setSelectedRecentPluginMenuIndex(uint64_t index) { selectedRecentPluginMenuIndex_ = index; }
    uint64_t selectedPhotoshopPluginMenuIndex() const { return selectedPhotoshopPluginMenuIndex_; }
    void setSelectedPhotoshopPluginMenuIndex(uint64_t index) override { selectedPhotoshopPluginMenuIndex_ = index; }
    uint64_t recentPluginsFirstItemIndex() const { return recentPluginsFirstItemIndex_; }
    void setRecentPluginsFirstItemIndex(uint64_t index) override { recentPluginsFirstItemIndex_ = index; }

    // ---- window ----
    void makeWindowControllers() override;
    void addWindowController(const std::shared_ptr<ns::WindowController>& controller) override;
    void setDisplayName(const std::string& name) override;
    std::string displayName() const override { return ns::Document::displayName(); }
    void close() override;

    // ---- loading ----
    // Records the original image (the first time) and starts loading.
    void setURL(const ns::URL& url, const std::optional<std::string>& typeName = std::nullopt);
    bool documentLoaded() const { return documentLoaded_; }
    void loadModel() override;
    void unloadModel();
    virtual void loadDocument();
    void load(std::function<void()> completion);
    virtual void showLoadingProgress();
    virtual void showDenoisingProgress();
    virtual void hideProgress();

    // Delays of the load.
    static constexpr double kFullScreenSheetDelay = 2.0;
    static constexpr double kDenoisingTitleDelay = 10.0;
    static constexpr double kFailureFollowUpDelay = 0.1;
    static constexpr double kPluginCheckDelay = 0.4;
    static constexpr double kPluginCheckPollInterval = 0.2;

protected:
    std::shared_ptr<VXDocument> selfPointer();
    QWidget* currentWindow();
    // What the document asks of the views above it (VXDocumentViews::shared()).
    static VXDocumentViews& views();
    virtual void appTransitEnd(const ns::Notification& notification);
    // The mask editor of a layer, and putting a mask (none removes it) on a layer.
    virtual std::shared_ptr<VXLayerMaskProtocol> maskOfLayer(const std::shared_ptr<VXIPLayer>& layer);
    virtual void applyMaskToLayer(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXMaskProtocol>& mask,
                                  std::function<void()> callback);

private:
    void appTransitPostEscape();
    void appTransitStart();
    void loadDidFail(const std::string& message, const std::string& informativeText);
    void loadDidSucceed(const std::shared_ptr<VXImageProtocol>& image, const std::shared_ptr<VXImageProtocol>& thumbnail,
                        const std::function<void()>& completion);
    void applyHostPreset();
    void startHostPluginCheck();
    void pollHostPluginCheck();
    void needShowProcessingProgress();
    void needHideProcessingProgress();

    bool documentLoaded_ = false;
    bool stillLoading_ = false;
    uint64_t denoisingPerform_ = 0;
    std::shared_ptr<VXAppStateService> appState_;
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor_;
    // The processor asked to load, kept until it answers so that its answer always comes.
    std::shared_ptr<VXImageProcessorProtocol> loadingProcessor_;
    // History stays paused from the start of a load until its image is in place, so that restoring
    // the saved history and setting up the first layer are not recorded as edits.
    std::optional<VXHistoryPause> loadPause_;
    std::shared_ptr<VXImageProcessorViewModel> imageProcessorWrapper_;
    std::shared_ptr<const VXEditorContext> editorContext_;
    std::shared_ptr<VXHistoryManagerProtocol> historyManager_;
    std::shared_ptr<VXHistoryManagerProtocol> alternateHistoryManager_;
    std::shared_ptr<VXLayerMenuController> layerMenuController_;
    std::shared_ptr<VXUIValidatorProtocol> validator_;
    std::shared_ptr<VXUIReactionProtocol> reaction_;
    std::shared_ptr<VXObject> mainViewController_;
    std::string originalImagePath_;
    std::string originalImageName_;
    std::optional<ns::URL> originalImageURL_;
    std::optional<ns::URL> lastSavedFileDirectoryURL_;
    std::shared_ptr<VXImageProtocol> processedThumbnail_;
    std::shared_ptr<VXImageProtocol> quickLookThumbnail_;
    std::shared_ptr<ns::FileWrapper> documentFileWrapper_;
    std::shared_ptr<VXExportService> exportService_;
    // The print's raster, made off the main thread from the export picture it stands for.
    imageio::ImageRef printedImage_;
    std::shared_ptr<const QImage> printRaster_;
    std::optional<bool> needSaveFullHistory_;
    std::optional<bool> deleteOrigResources_;
    std::optional<imageio::NSImage> preview_;
    std::optional<imageio::Dictionary> imageProperties_;
    std::vector<ns::Observation> processorObservations_;
    VXDocumentActionStruct documentActionStruct_;
    ns::Observation documentActionObservation_;
    std::shared_ptr<VXExportDocumentAccessoryController> documentAccessoryController_;
    std::shared_ptr<VXImageProcessorProtocol> quickLookThumbnailProcessor_;
    uint64_t selectedRecentPluginMenuIndex_ = kNoPluginIndex;
    uint64_t selectedPhotoshopPluginMenuIndex_ = kNoPluginIndex;
    uint64_t recentPluginsFirstItemIndex_ = 0;
    uint64_t pluginDenoisingPerform_ = 0;
    ns::Observation postEscapeObservation_;
    ns::Observation transitStartObservation_;
    ns::Observation createPresetObservation_;
    ns::Observation transitEndObservation_;
    std::shared_ptr<VXImageProcessorProtocol> createLuminosityMaskProcessor_;
    std::shared_ptr<VXSuperMenuItem> penAdjustRadiusItem_;
    std::shared_ptr<VXASuperMenu> shownMenu_;
    std::shared_ptr<VXSuperMenuItem> penAdjustOpacityItem_;
    std::shared_ptr<VXPluginsMenuDelegate> pluginsMenuDelegate_;
    std::shared_ptr<VXSPluginsInstallWindow> pluginsInstallWindow_;
};
