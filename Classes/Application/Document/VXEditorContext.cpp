/*
 * Gives the editor's controllers the parts of the open document without letting them hold it. Each
 * call locks the weak reference anew and forwards to the document, so a part replaced while the
 * document is open is seen on the next call. Questions go through ask, which turns a document that
 * has gone into an empty answer; orders test the locked pointer and do nothing without one.
 * Bracket questions cast to VXCorDocument first, and commands carrying an object, or forced, need
 * the concrete VXUIReaction behind the reaction.
 */
#include "Classes/Application/Document/VXEditorContext.h"

#include <type_traits>

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/Document/VXUIValidator/VXUIReaction.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace {

// What the document answers, or the empty answer (no object, false, "") once it has gone.
template <class Document, class Question>
auto ask(const std::shared_ptr<Document>& document, Question question) {
    using Answer = std::decay_t<std::invoke_result_t<Question, Document&>>;
    // The caller's shared pointer lives until the question has returned, so the document cannot be
    // destroyed halfway through. Answer is the decayed type: a question that returns a reference
    // is copied out here and never refers into a document that may go afterwards.
    return document ? Answer(question(*document)) : Answer();
}

}  // namespace

// Copies the context the model carries. The copy holds the document as weakly as the first one, so
// a controller may keep it without keeping the document open.
VXEditorContext VXEditorContext::of(const std::shared_ptr<VXMainModelProtocol>& model) {
    const auto context = model ? model->editorContext() : nullptr;
    return context ? *context : VXEditorContext();
}

QWidget* VXEditorContext::documentWindow() {
    const auto controller = VXDocument::sharedWindowControllerIfMade();
    return controller ? controller->window() : nullptr;
}

// The one place where a document the document controller keeps becomes the editor's document.
VXEditorContext::VXEditorContext(const std::shared_ptr<ns::Document>& document)
    : document_(std::dynamic_pointer_cast<VXDocument>(document)) {}

const void* VXEditorContext::identity() const { return vxIdentity(document().get()); }

// The result is a strong reference: whoever stores it keeps the document alive, which storing the
// context does not. The conversion to a base class needs the complete VXDocument, which the header
// only declares, so it is done here.
std::shared_ptr<VXMainModelProtocol> VXEditorContext::model() const { return document(); }

std::shared_ptr<ns::Document> VXEditorContext::platformDocument() const { return document(); }

std::shared_ptr<VXAppStateService> VXEditorContext::appState() const {
    return ask(document(), [](VXDocument& d) { return d.appState(); });
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::historyManager() const {
    return ask(document(), [](VXDocument& d) { return d.historyManager(); });
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::historyManagerIfMade() const {
    return ask(document(), [](VXDocument& d) {
        // The same precedence as a tool's history has elsewhere: the alternate one wins while it
        // is set. The document's own is read as it stands, so the answer can be null even with a
        // document open.
        return d.alternateHistoryManager() ? d.alternateHistoryManager() : d.ownHistoryManager();
    });
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::newHistoryManager() const {
    return ask(document(), [](VXDocument& d) { return d.newHistoryManager(); });
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::alternateHistoryManager() const {
    return ask(document(), [](VXDocument& d) { return d.alternateHistoryManager(); });
}

// A null manager is passed on as well, since that is how a tool gives the document its own history
// back.
void VXEditorContext::setAlternateHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager) const {
    if (const auto doc = document()) doc->setAlternateHistoryManager(manager);
}

std::shared_ptr<VXImageProcessorProtocol> VXEditorContext::imageProcessor() const {
    return ask(document(), [](VXDocument& d) { return d.imageProcessor(); });
}

std::shared_ptr<VXImageProcessorViewModel> VXEditorContext::imageProcessorWrapper() const {
    return ask(document(), [](VXDocument& d) { return d.imageProcessorWrapper(); });
}

std::shared_ptr<VXUIReactionProtocol> VXEditorContext::reaction() const {
    return ask(document(), [](VXDocument& d) { return d.reaction(); });
}

std::shared_ptr<VXUIValidatorProtocol> VXEditorContext::validator() const {
    return ask(document(), [](VXDocument& d) { return d.validator(); });
}

void VXEditorContext::reactionMark(int64_t mark) const {
    if (const auto doc = document()) doc->reactionMark(mark);
}

bool VXEditorContext::reactionMark(int64_t mark, const ns::Value& object) const {
    // The call goes to the concrete class, so no reaction and a reaction of another class both
    // give false here.
    const auto reaction = std::dynamic_pointer_cast<VXUIReaction>(this->reaction());
    if (!reaction) return false;
    reaction->reactionMark(mark, object);
    // True means only that the command was handed over. A mark the mode disables, or one the
    // reaction does not know, gives true as well.
    return true;
}

void VXEditorContext::forceReactionMark(int64_t mark) const {
    if (const auto reaction = std::dynamic_pointer_cast<VXUIReaction>(this->reaction()))
        reaction->forceReactionMark(mark);
}

std::shared_ptr<VXUIReactionMainModelProtocol> VXEditorContext::commands() const { return document(); }

bool VXEditorContext::performMenuAction(const ns::MenuItem& item) const {
    return ask(document(), [&](VXDocument& d) { return d.performMenuAction(item); });
}

// Without a document the caller gets a default-made VXDocumentMenu, not a null, so it has to look
// at the content to see that there is no menu.
VXDocumentMenu VXEditorContext::editMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type) const {
    return ask(document(), [&](VXDocument& d) { return d.editMaskMenuForLayer(layer, type); });
}

VXDocumentMenu VXEditorContext::pluginsMenuWithType(uint64_t type) const {
    return ask(document(), [&](VXDocument& d) { return d.pluginsMenuWithType(type); });
}

std::shared_ptr<VXLayerMenuController> VXEditorContext::layerMenus() const {
    return ask(document(), [](VXDocument& d) { return d.layerMenus(); });
}

std::shared_ptr<VXObject> VXEditorContext::mainViewController() const {
    return ask(document(), [](VXDocument& d) { return d.mainViewController(); });
}

bool VXEditorContext::showsOnboarding() const {
    return ask(document(), [](VXDocument& d) { return d.isShowUserOboarding(); });
}

std::string VXEditorContext::originalImagePath() const {
    return ask(document(), [](VXDocument& d) { return d.originalImagePath(); });
}

// Does not use ask, because the empty answer would be an empty URL: without a document the path
// itself is still a usable file URL.
ns::URL VXEditorContext::cachedUrlForPath(const std::string& path) const {
    const auto doc = document();
    return doc ? doc->cachedUrlForPath(path) : ns::URL::fileURLWithPath(path);
}

std::shared_ptr<VXShareMainModelProtocol> VXEditorContext::exporter() const { return document(); }

std::shared_ptr<ns::FileWrapper> VXEditorContext::packageWrapper(bool saveHistory, bool removeOriginalCachedTextures,
                                                                 bool removeCachedOrigImage) const {
    // The type is fixed to the package type, so the three switches are the caller's only choice.
    // Capturing them by reference holds because ask runs the question before it returns.
    return ask(document(), [&](VXDocument& d) {
        return d.fileWrapperOfType(VXDocument::kPackageType, saveHistory, removeOriginalCachedTextures,
                                   removeCachedOrigImage);
    });
}

void VXEditorContext::setDeleteOrigResources(bool remove) const {
    if (const auto doc = document()) doc->setDeleteOrigResources(remove);
}

void VXEditorContext::setNeedSaveFullHistory(bool full) const {
    if (const auto doc = document()) doc->setNeedSaveFullHistory(full);
}

void VXEditorContext::setQuickLookThumbnail(const std::shared_ptr<VXImageProtocol>& thumbnail) const {
    if (const auto doc = document()) doc->setQuickLookThumbnail(thumbnail);
}

std::shared_ptr<VXImageProtocol> VXEditorContext::processedThumbnail() const {
    return ask(document(), [](VXDocument& d) { return d.processedThumbnail(); });
}

void VXEditorContext::setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>& thumbnail) const {
    if (const auto doc = document()) doc->setProcessedThumbnail(thumbnail);
}

void VXEditorContext::rasterizeLayer(const std::shared_ptr<VXIPLayer>& layer) const {
    if (const auto doc = document()) doc->rasterizeLayer(layer);
}

// The product document is the one that merges brackets; asked here so that no controller casts.
bool VXEditorContext::isHDRDocument() const { return std::dynamic_pointer_cast<VXCorDocument>(document()) != nullptr; }

std::vector<ns::URL> VXEditorContext::bracketURLs() const {
    // A document of another class casts to null and takes the same road as one that has gone: the
    // list is empty in both cases. Use isHDRDocument to tell an HDR document without brackets from
    // another document.
    return ask(std::dynamic_pointer_cast<VXCorDocument>(document()), [](VXCorDocument& d) { return d.bracketURLs(); });
}

std::optional<float> VXEditorContext::evForURL(const ns::URL& url) const {
    return ask(std::dynamic_pointer_cast<VXCorDocument>(document()), [&](VXCorDocument& d) { return d.evForURL(url); });
}
