#include "Classes/Application/Document/VXEditorContext.h"

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/Document/VXDocument.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

VXEditorContext VXEditorContext::of(const std::shared_ptr<VXMainModelProtocol>& model) {
    const auto context = model ? model->editorContext() : nullptr;
    return context ? *context : VXEditorContext();
}

// The one place where a document the document controller keeps becomes the editor's document.
VXEditorContext::VXEditorContext(const std::shared_ptr<ns::Document>& document)
    : document_(std::dynamic_pointer_cast<VXDocument>(document)) {}

const void* VXEditorContext::identity() const { return vxIdentity(document().get()); }

std::shared_ptr<VXAppStateService> VXEditorContext::appState() const {
    const auto doc = document();
    return doc ? doc->appState() : nullptr;
}

std::shared_ptr<VXHistoryManagerProtocol> VXEditorContext::historyManager() const {
    const auto doc = document();
    return doc ? doc->historyManager() : nullptr;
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

std::shared_ptr<VXImageProtocol> VXEditorContext::processedThumbnail() const {
    const auto doc = document();
    return doc ? doc->processedThumbnail() : nullptr;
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
