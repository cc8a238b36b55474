#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"

class QWidget;
class VXAppStateService;
class VXDocument;
class VXHistoryManagerProtocol;
class VXImageProcessorProtocol;
class VXImageProcessorViewModel;
class VXImageProtocol;
class VXIPLayer;
class VXLayerMenuController;
class VXMainModelProtocol;
class VXObject;
class VXShareMainModelProtocol;
class VXUIReactionMainModelProtocol;
class VXUIReactionProtocol;
class VXUIValidatorProtocol;
struct VXDocumentMenu;
namespace ns {
class Document;
class FileWrapper;
class MenuItem;
class Value;
}  // namespace ns

// The parts of the shown document that the editor's controllers work with, typed here once so
// that no controller casts the model it was handed. It holds the document weakly and asks it
// for each part on every call, since they change while the document is open (a load makes the
// processor, a tool sets an alternate history). Empty for a model that is not an editor
// document. Main thread only.
class VXEditorContext {
public:
    VXEditorContext() = default;
    // The context a handed model carries (see of()).
    explicit VXEditorContext(const std::shared_ptr<VXMainModelProtocol>& model) : VXEditorContext(of(model)) {}
    explicit VXEditorContext(const std::shared_ptr<VXDocument>& document) : document_(document) {}
    // One of the documents the document controller keeps.
    explicit VXEditorContext(const std::shared_ptr<ns::Document>& document);

    // The one context the document made for itself, which a controller takes from the model it
    // was handed; an empty one for no model or a model that is not an editor document.
    static VXEditorContext of(const std::shared_ptr<VXMainModelProtocol>& model);
    // The one window every document is shown in; none before it is made or after it is dropped.
    static QWidget* documentWindow();

    explicit operator bool() const { return !document_.expired(); }
    // The document as notifications carry it (its whole object's address); none without one.
    const void* identity() const;

    // The document itself, for the few that make, keep or host documents
    // (scripts/document-includes.txt); every other part of the editor asks for what it uses below.
    std::shared_ptr<VXDocument> document() const { return document_.lock(); }
    // The document as the main model a controller hands on to the ones it makes.
    std::shared_ptr<VXMainModelProtocol> model() const;
    // The document as the window system's documents see it: save, save as, print, close.
    std::shared_ptr<ns::Document> platformDocument() const;
    std::shared_ptr<VXAppStateService> appState() const;
    // The alternate history while a tool keeps one, else the document's own (made on first use).
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const;
    // The same as it stands, never made here.
    std::shared_ptr<VXHistoryManagerProtocol> historyManagerIfMade() const;
    // A tool's own history for its mode: a new one, the one kept, and keeping one (none goes
    // back to the document's own).
    std::shared_ptr<VXHistoryManagerProtocol> newHistoryManager() const;
    std::shared_ptr<VXHistoryManagerProtocol> alternateHistoryManager() const;
    void setAlternateHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager) const;
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const;
    // The processor as the info views observe it.
    std::shared_ptr<VXImageProcessorViewModel> imageProcessorWrapper() const;
    // Where the controls send their commands and ask whether one is enabled.
    std::shared_ptr<VXUIReactionProtocol> reaction() const;
    std::shared_ptr<VXUIValidatorProtocol> validator() const;
    // Runs one command of the document (VXUICommands.def); nothing without a document.
    void reactionMark(int64_t mark) const;
    // Runs one command with a control's object under the mode's rules; false when the document
    // has no reaction of its own to take it (the command's own answer is not passed on).
    bool reactionMark(int64_t mark, const ns::Value& object) const;
    // Runs one command past the mode's rules (no mode change, not validated); nothing without
    // the document's reaction.
    void forceReactionMark(int64_t mark) const;
    // The commands the document performs itself, run directly on an object of a control's
    // (no mode change, no validation).
    std::shared_ptr<VXUIReactionMainModelProtocol> commands() const;
    // One of the document's own menu items chosen ("menuAction:", "launchPlugin:"...); false for
    // an item of someone else's or without a document.
    bool performMenuAction(const ns::MenuItem& item) const;
    // The document's menus: a layer's mask menu and the Plugins menu (type 0 plain, 1 the
    // toolbar's popover), and its one layer-menu controller.
    VXDocumentMenu editMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type) const;
    VXDocumentMenu pluginsMenuWithType(uint64_t type) const;
    std::shared_ptr<VXLayerMenuController> layerMenus() const;
    // The controller of the document's main view, as the window's content.
    std::shared_ptr<VXObject> mainViewController() const;
    // Whether opening the document may start the welcome tour.
    bool showsOnboarding() const;
    // The file the document was opened from (empty for none), and the history's copy of a file
    // the document uses when the file itself has gone (else the file).
    std::string originalImagePath() const;
    ns::URL cachedUrlForPath(const std::string& path) const;
    // The document as its export roads see it: the picture rendered for export, the file it came
    // from with its properties, its window.
    std::shared_ptr<VXShareMainModelProtocol> exporter() const;
    // The document as a package (the host's smart object keeps one).
    std::shared_ptr<ns::FileWrapper> packageWrapper(bool saveHistory, bool removeOriginalCachedTextures,
                                                    bool removeCachedOrigImage) const;
    // What the save panel's options choose for the next save, and the thumbnail it rendered.
    void setDeleteOrigResources(bool remove) const;
    void setNeedSaveFullHistory(bool full) const;
    void setQuickLookThumbnail(const std::shared_ptr<VXImageProtocol>& thumbnail) const;
    // The last render of the whole picture at thumbnail size, as the histograms show it.
    std::shared_ptr<VXImageProtocol> processedThumbnail() const;
    void setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>& thumbnail) const;
    void rasterizeLayer(const std::shared_ptr<VXIPLayer>& layer) const;
    // Whether the document is this product's HDR document (with brackets or, reopened, without).
    bool isHDRDocument() const;
    // The bracket files an HDR document was merged from, in the order given; none for a single
    // picture or a document that is no HDR merge.
    std::vector<ns::URL> bracketURLs() const;
    // The exposure value read for one of those brackets.
    std::optional<float> evForURL(const ns::URL& url) const;

private:
    std::weak_ptr<VXDocument> document_;
};
