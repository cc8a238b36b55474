#include "Classes/Application/Document/VXEditorContext.h"

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/Document/VXDocument.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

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

std::shared_ptr<VXMainModelProtocol> VXEditorContext::model() const { return document(); }

std::shared_ptr<ns::Document> VXEditorContext::platformDocument() const { return document(); }

std::shared_ptr<VXAppStateService> VXEditorContext::appState() const {
    const auto doc = document();
    return doc ? doc->appState() : nullptr;
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::historyManager() const {
    const auto doc = document();
    return doc ? doc->historyManager() : nullptr;
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::historyManagerIfMade() const {
    const auto doc = document();
    if (!doc) return nullptr;
    return doc->alternateHistoryManager() ? doc->alternateHistoryManager() : doc->ownHistoryManager();
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::newHistoryManager() const {
    const auto doc = document();
    return doc ? doc->newHistoryManager() : nullptr;
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::alternateHistoryManager() const {
    const auto doc = document();
    return doc ? doc->alternateHistoryManager() : nullptr;
}

void VXEditorContext::setAlternateHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager) const {
    if (const auto doc = document()) doc->setAlternateHistoryManager(manager);
}

std::shared_ptr<VXImageProcessorProtocol> VXEditorContext::imageProcessor() const {
    const auto doc = document();
    return doc ? doc->imageProcessor() : nullptr;
}

std::shared_ptr<VXImageProcessorViewModel> VXEditorContext::imageProcessorWrapper() const {
    const auto doc = document();
    return doc ? doc->imageProcessorWrapper() : nullptr;
}

std::shared_ptr<VXUIReactionProtocol> VXEditorContext::reaction() const {
    const auto doc = document();
    return doc ? doc->reaction() : nullptr;
}

std::shared_ptr<VXUIValidatorProtocol> VXEditorContext::validator() const {
    const auto doc = document();
    return doc ? doc->validator() : nullptr;
}

void VXEditorContext::reactionMark(int64_t mark) const {
    if (const auto doc = document()) doc->reactionMark(mark);
}

std::shared_ptr<VXUIReactionMainModelProtocol> VXEditorContext::commands() const { return document(); }

bool VXEditorContext::performMenuAction(const ns::MenuItem& item) const {
    const auto doc = document();
    return doc && doc->performMenuAction(item);
}

VXDocumentMenu VXEditorContext::editMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type) const {
    const auto doc = document();
    return doc ? doc->editMaskMenuForLayer(layer, type) : VXDocumentMenu();
}

VXDocumentMenu VXEditorContext::pluginsMenuWithType(uint64_t type) const {
    const auto doc = document();
    return doc ? doc->pluginsMenuWithType(type) : VXDocumentMenu();
}

std::shared_ptr<VXLayerMenuController> VXEditorContext::layerMenus() const {
    const auto doc = document();
    return doc ? doc->layerMenus() : nullptr;
}

std::shared_ptr<VXObject> VXEditorContext::mainViewController() const {
    const auto doc = document();
    return doc ? doc->mainViewController() : nullptr;
}

bool VXEditorContext::showsOnboarding() const {
    const auto doc = document();
    return doc && doc->isShowUserOboarding();
}

std::string VXEditorContext::originalImagePath() const {
    const auto doc = document();
    return doc ? doc->originalImagePath() : std::string();
}

ns::URL VXEditorContext::cachedUrlForPath(const std::string& path) const {
    const auto doc = document();
    return doc ? doc->cachedUrlForPath(path) : ns::URL::fileURLWithPath(path);
}

std::shared_ptr<VXShareMainModelProtocol> VXEditorContext::exporter() const { return document(); }

std::shared_ptr<ns::FileWrapper> VXEditorContext::packageWrapper(bool saveHistory, bool removeOriginalCachedTextures,
                                                                 bool removeCachedOrigImage) const {
    const auto doc = document();
    return doc ? doc->fileWrapperOfType(VXDocument::kPackageType, saveHistory, removeOriginalCachedTextures,
                                        removeCachedOrigImage)
               : nullptr;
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
    const auto doc = document();
    return doc ? doc->processedThumbnail() : nullptr;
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
    const auto hdr = std::dynamic_pointer_cast<VXCorDocument>(document());
    return hdr ? hdr->bracketURLs() : std::vector<ns::URL>{};
}

std::optional<float> VXEditorContext::evForURL(const ns::URL& url) const {
    const auto hdr = std::dynamic_pointer_cast<VXCorDocument>(document());
    return hdr ? hdr->evForURL(url) : std::nullopt;
}
