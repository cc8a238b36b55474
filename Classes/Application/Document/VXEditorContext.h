#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/URL.h"

class VXAppStateService;
class VXDocument;
class VXHistoryManagerProtocol;
class VXImageProcessorProtocol;
class VXImageProcessorViewModel;
class VXImageProtocol;
class VXIPLayer;
class VXMainModelProtocol;
class VXUIReactionProtocol;
class VXUIValidatorProtocol;
namespace ns {
class Document;
}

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

    explicit operator bool() const { return !document_.expired(); }
    // The document as notifications carry it (its whole object's address); none without one.
    const void* identity() const;

    std::shared_ptr<VXDocument> document() const { return document_.lock(); }
    std::shared_ptr<VXAppStateService> appState() const;
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const;
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const;
    // The processor as the info views observe it.
    std::shared_ptr<VXImageProcessorViewModel> imageProcessorWrapper() const;
    // Where the controls send their commands and ask whether one is enabled.
    std::shared_ptr<VXUIReactionProtocol> reaction() const;
    std::shared_ptr<VXUIValidatorProtocol> validator() const;
    // Runs one command of the document (VXUICommands.def); nothing without a document.
    void reactionMark(int64_t mark) const;
    // The last render of the whole picture at thumbnail size, as the histograms show it.
    std::shared_ptr<VXImageProtocol> processedThumbnail() const;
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
