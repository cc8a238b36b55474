/*
 * Runs an external filter on the document's picture and brings the result back as a new layer. A
 * menu choice is first turned into a list index kept in the document, later resolved to a plug-in
 * path, and the picture is then exported to a temporary TIFF that the filter works on. That file
 * is loaded into a layer inside a temporary history, which is applied on success and cancelled on
 * failure. The steps run across several main queue turns, so callbacks hold the document weakly
 * and check it again, and each path that ends the round trip has to remove the temporary file.
 */
#include "Classes/Application/Document/VXDocument.h"

#include <Platform/ImageIO/ImageDestination.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {

// The plug-ins helper opens the sibling products' pages and reports their use through the
// application; given when this file loads, before any document can ask for a plug-in.
[[maybe_unused]] const bool kPluginsHelperHostGiven = [] {
    // The initializer is run for its effect, and the constant merely gives it a place at namespace
    // scope. No document is needed for either callback.
    VXPSPluginsHelper::setHost({[](const std::string& link) { KLCommon::openLink(link); },
                                [](const std::string& productName) {
                                    VXTrackUserAction::fire(VXEditImageScreenAction::usedPlugin(productName));
                                }});
    return true;
}();

// Only the first placeholder is filled and the inserted text is not scanned again, so a plug-in
// name that itself contains "%@" stays intact. A format without a placeholder is returned
// unchanged.
std::string replacingFirst(std::string format, const std::string& value) {
    if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

// Removes each run of three ASCII dots, so "Blur..." becomes "Blur". Every pass shortens the
// string, which ends the loop. The single ellipsis character is left alone.
std::string removingEllipsis(std::string name) {
    for (auto at = name.find("..."); at != std::string::npos; at = name.find("...")) name.erase(at, 3);
    return name;
}

// Items are compared by address, so two entries with equal titles are still told apart. An item
// outside any menu gives -1, which launchPlugin turns into kNoPluginIndex.
ptrdiff_t positionInMenu(const ns::MenuItem& item) {
    const ns::Menu* menu = item.menu();
    if (!menu) return -1;
    const auto& items = menu->items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.get() == &item; });
    return it == items.end() ? -1 : ptrdiff_t(it - items.begin());
}

}  // namespace

// ---- choosing ----

void VXDocument::launchPlugin(const ns::MenuItem& item) {
    const ptrdiff_t position = positionInMenu(item);
    launchPluginForMenuChoice(item.tag(), position < 0 ? std::size_t(kNoPluginIndex) : std::size_t(position));
}

void VXDocument::launchPluginForMenuChoice(int64_t tag, std::size_t position) {
    if (tag == VXMenuItemPluginRecent) {
        // Menu positions include the entries above the recent list. With a first item index of 3,
        // position 5 selects record 2, while position 1 selects nothing. Testing the bound first
        // keeps the unsigned subtraction from wrapping.
        selectedRecentPluginMenuIndex_ =
            position != kNoPluginIndex && position >= recentPluginsFirstItemIndex_ ? position - recentPluginsFirstItemIndex_
                                                                                   : kNoPluginIndex;
    } else if (tag == VXMenuItemPluginOther) {
        // The submenu starts with "Open Plugin..." and a separator.
        selectedPhotoshopPluginMenuIndex_ = position != kNoPluginIndex && position >= 2 ? position - 2 : kNoPluginIndex;
    }
    // The index has to be stored before this call, because the action carries only the tag and
    // launchPluginForMenuItem reads the index from the document.
    applyChangesBeforeAction({4, tag});
}

void VXDocument::launchPluginForMenuItem(int64_t tag) {
    using Helper = VXPSPluginsHelper;
    if (tag == VXMenuItemPluginOther) {
        const auto list = Helper::otherPluginsInfo();
        // The list is fetched anew, so the index is checked against its present length; an index
        // out of range launches nothing.
        if (selectedPhotoshopPluginMenuIndex_ < list.size()) {
            const auto record = list[selectedPhotoshopPluginMenuIndex_];
            Helper::saveToRecentPluginInfo(record);
            // The choice is used up before launching, so it cannot select a plug-in a second time.
            selectedPhotoshopPluginMenuIndex_ = kNoPluginIndex;
            launchPluginWithPath(Helper::pathOf(record), Helper::nameOf(record));
        }
        return;
    }
    if (tag == VXMenuItemPluginRecent) {
        const auto list = Helper::recentPluginsInfo();
        if (selectedRecentPluginMenuIndex_ < list.size()) {
            const auto record = list[selectedRecentPluginMenuIndex_];
            selectedRecentPluginMenuIndex_ = kNoPluginIndex;
            launchPluginWithPath(Helper::pathOf(record), Helper::nameOf(record));
        }
        return;
    }
    if (tag == VXMenuItemPluginOpenFile) {
        auto panel = ns::SavePanel::openPanelForFile({"plugin"});
        panel->treatsBundlesAsFiles = true;
        QWidget* window = windowControllers().empty() ? nullptr : windowControllers().front()->window();
        std::weak_ptr<VXDocument> weak = selfPointer();
        // The handler is given to the panel itself, so a strong pointer there could keep the panel
        // alive through its own callback.
        std::weak_ptr<ns::SavePanel> weakPanel = panel;
        panel->beginSheetModalForWindow(window, [weak, weakPanel](int response) {
            auto self = weak.lock();
            auto chosen = weakPanel.lock();
            if (response != ns::ModalResponseOK || !self || !chosen) return;
            // The chosen file is added to both lists, but it is launched only if the recent list
            // returned a record for it.
            const auto record = Helper::saveToRecentPluginAtPath(chosen->path());
            Helper::saveToOtherPluginAtPath(chosen->path());
            if (record) self->launchPluginWithPath(Helper::pathOf(*record), Helper::nameOf(*record));
        });
        return;
    }
    // The remaining tags stand for plug-ins the helper knows by tag. One without a path ends
    // quietly at the first check of launchPluginWithPath.
    const auto path = Helper::pluginPathForMenuItem(tag);
    launchPluginWithPath(path, Helper::appNameForUIWhenMenuItem(tag));
}

// ---- rendering ----

void VXDocument::launchPluginWithPath(const std::optional<std::string>& pluginPath,
                                      const std::optional<std::string>& layerName) {
    if (!pluginPath || pluginPath->empty()) return;
    const ns::Size size = imageProcessor_ ? imageProcessor_->imageSize() : ns::Size{};
    std::weak_ptr<VXDocument> weak = selfPointer();
    const std::string path = *pluginPath;
    // The menu title names the layer if there is one, otherwise the plug-in's file name does.
    // "Blur..." gives "Blur layer", and "/p/Grain.plugin" without a title gives "Grain layer".
    std::string name = layerName && !layerName->empty() ? removingEllipsis(*layerName)
                                                        : ns::path::deletingPathExtension(ns::path::lastPathComponent(path));
    name += " layer";
    generateImageForExport(
        [weak, path, name](imageio::ImageRef image) {
            // An export without an image ends the launch here, before any temporary file exists.
            if (!image || weak.expired()) return;
            PluginLaunchRequest request{std::move(image), path, name};
            // The round trip blocks; it starts on a later turn so that the export's sheet has gone.
            ns::MainQueue::async([weak, request] {
                if (auto self = weak.lock()) self->launchPSPlugin(request);
            });
        },
        size, 0, 8);
}

void VXDocument::launchPSPlugin(const PluginLaunchRequest& request) {
    launchPluginAtPath(request.pluginPath, request.image, request.newTextureName);
}

// ---- the round trip ----

std::string VXDocument::temporaryPluginImagePath() const {
    const std::string folder = ns::FileManager::privateTemporaryDirectory();
    if (folder.empty()) return {};
    char name[96];
    std::snprintf(name, sizeof name, "QuarnelPlugin-%p-%li.tiff", static_cast<const void*>(this), long(std::clock()));
    return ns::path::appendingPathComponent(folder, name);
}

void VXDocument::removeTempPluginImgAtPath(const std::string& path) { VXPSPluginsHelper::removeTempPluginImgAtPath(path); }

void VXDocument::launchPluginAtPath(const std::string& pluginPath, const imageio::ImageRef& image,
                                    const std::string& newLayerName) {
    // A private folder and a name taken exclusively: no one else can put a file (or a link)
    // where the filter reads and writes.
    const std::string path = temporaryPluginImagePath();
    ns::Error error;
    // An empty path is caught before creation is tried. When creation fails nothing is removed,
    // since a file of that name would not be ours.
    if (path.empty() || !ns::FileManager::createFileExclusively(path, &error)) {
        VXSLOG("cannot make the filter's picture file %s: %s", path.c_str(), error.message.c_str());
        return;
    }
    const ns::URL url = ns::URL::fileURLWithPath(path);
    auto destination = imageio::ImageDestination::createWithPath(path, "public.tiff", 1);
    if (!destination) {
        VXSLOG("cannot start the TIFF picture %s", path.c_str());
        removeTempPluginImgAtPath(path);
        return;
    }
    destination->addImage(image);
    // The TIFF must be finished before the filter opens it. From the creation of the file up to
    // here, each early return deletes it.
    if (!destination->finalize()) {
        VXSLOG("cannot finish the TIFF picture %s", path.c_str());
        removeTempPluginImgAtPath(path);
        return;
    }
    std::string failure;
    // Blocks until the filter is done. The same path serves as input and output, so on success the
    // file holds the picture to load. On failure or cancelling, the document and its history have
    // not been touched yet.
    if (!VXPSPluginsHelper::launchPlugin(pluginPath, path, originalImageName_, &failure)) {
        removeTempPluginImgAtPath(path);
        // A filter that failed says why; one the user cancelled says nothing.
        if (!failure.empty()) {
            ns::Alert alert;
            alert.messageText = replacingFirst(VXSLocalization::localizedStringForKey("The filter \"%@\" could not be applied."),
                                               ns::path::deletingPathExtension(ns::path::lastPathComponent(pluginPath)));
            alert.informativeText = failure;
            alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
            alert.runModal();
        }
        return;
    }

    // Saves the present state before the temporary history begins, so that cancelling has a saved
    // state to go back to.
    if (auto history = historyManager()) history->saveCurrentSatateIfNeaded();
    views().beginProgress(currentWindow(), VXSLocalization::localizedStringForKey("Adding New Image Layer..."), true);
    std::weak_ptr<VXDocument> weak = selfPointer();
    if (KLCommon::isRawImage(path))
        pluginDenoisingPerform_ = ns::RunLoop::main().perform(
            [weak] {
                if (auto self = weak.lock()) {
                    // Cleared once it has run, so that finish does not cancel a call that is
                    // already over.
                    self->pluginDenoisingPerform_ = 0;
                    self->showDenoisingProgress();
                }
            },
            kDenoisingTitleDelay, {ns::RunLoopCommonModes}, this);

    // On a later turn, so that the sheet is drawn first.
    ns::MainQueue::async([weak, url, path, newLayerName] {
        auto self = weak.lock();
        if (!self) {
            // With the document gone nobody else will load the file, so it is removed here.
            removeTempPluginImgAtPath(path);
            return;
        }
        auto history = self->historyManager();
        // The step is registered first and registration is switched off afterwards. Creating the
        // layer, naming it and loading its texture thus fall under this one step instead of adding
        // their own. Whatever happens next, finish has to switch registration on again.
        if (history) {
            history->startTemporaryHistoryMode();
            history->registerHistoryWithActionName(replacingFirst("New Image Layer: %@", newLayerName));
            history->setDisableHistoryRegistration(true);
        }
        // Single end for success, failed load and missing layer. It may run long after this turn,
        // which is why it looks up the document and its history again instead of capturing them.
        auto finish = [weak, url, path](const std::shared_ptr<VXIPLayer>& layer, bool loaded, uint64_t code) {
            auto self = weak.lock();
            if (!self) {
                removeTempPluginImgAtPath(path);
                return;
            }
            auto history = self->historyManager();
            if (layer) layer->setTextureScaleMode(1);
            // The new layer becomes active while the temporary history is still open. Registration
            // is enabled before the history is applied or cancelled, so it is on again in both
            // cases.
            if (loaded) {
                if (self->imageProcessor_) self->imageProcessor_->setActiveLayer(layer);
                if (history) {
                    history->setDisableHistoryRegistration(false);
                    history->applyTemporaryHistory();
                }
            } else {
                if (history) {
                    history->setDisableHistoryRegistration(false);
                    history->cancelTemporaryHistory();
                }
                ns::Alert alert;
                alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
                // Code 1 is reported as an unreadable file, and every other code as a picture that
                // is too small.
                if (code == 1) {
                    alert.messageText = replacingFirst(VXSLocalization::localizedStringForKey("The file \"%@\" could not be opened."),
                                                       ns::path::lastPathComponent(url.path()));
                    alert.informativeText = VXSLocalization::localizedStringForKey(
                        "It may be damaged or use a file format that program doesn\u2019t recognize.");
                } else {
                    alert.messageText = VXSLocalization::localizedStringForKey("Incorrect image size");
                    alert.informativeText = VXSLocalization::localizedStringForKey("The minimum image size is 50x50 pixels.");
                }
                alert.runModal();
            }
            // Without this, a pending title change could still fire after the progress has ended.
            if (self->pluginDenoisingPerform_) ns::RunLoop::main().cancelPerform(self->pluginDenoisingPerform_);
            self->pluginDenoisingPerform_ = 0;
            views().endProgress(self->currentWindow(), true);
            // Removed last, when the load has reported its outcome and the file is no longer
            // needed.
            removeTempPluginImgAtPath(path);
        };
        auto processor = self->imageProcessor_;
        std::shared_ptr<VXIPLayer> layer;
        if (processor) {
            const auto layers = processor->layers();
            const auto at = std::find(layers.begin(), layers.end(), processor->activeLayer());
            // The new layer goes directly after the active one, so an active layer at index 2
            // gives 3. If the active layer is not in the list, the new one goes to the end.
            const size_t index = at == layers.end() ? layers.size() : size_t(at - layers.begin()) + 1;
            layer = processor->createLayerAtIndex(index);
        }
        if (!layer) {
            VXSLOG("no layer could be made for %s", newLayerName.c_str());
            // Goes through finish rather than returning directly, because the history mode, the
            // progress and the file all need undoing. Code 1 selects the message about a file that
            // could not be opened.
            finish(nullptr, false, 1);
            return;
        }
        layer->setName(newLayerName);
        // The callback owns a reference to the layer and a copy of finish, so both still exist
        // when the load reports, even if that happens after this turn.
        layer->setTextureFromURL(url, [finish, layer](bool loaded, uint64_t code) { finish(layer, loaded, code); });
    });
}
