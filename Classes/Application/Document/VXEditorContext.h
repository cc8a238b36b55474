#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/URL.h"

class VXAppStateService;
class VXDocument;
class VXHistoryManagerProtocol;
class VXImageProcessorProtocol;
class VXMainModelProtocol;
class VXVexaProcessor;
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

    std::shared_ptr<VXDocument> document() const { return document_.lock(); }
    std::shared_ptr<VXAppStateService> appState() const;
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const;
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const;
    // The document's processor where it is the engine's, for the layer and mask commands only it
    // has; nothing otherwise.
    std::shared_ptr<VXVexaProcessor> engine() const;
    // The same for a processor a controller was handed or keeps apart from the document.
    static std::shared_ptr<VXVexaProcessor> engineOf(const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // A document's engine for code that uses it only while it holds the document.
    static VXVexaProcessor* engineIn(const std::shared_ptr<VXDocument>& document);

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
