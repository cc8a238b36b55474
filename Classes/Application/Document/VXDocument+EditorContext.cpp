#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/Document/VXEditorContext.h"

// Out of VXDocument.cpp, so that the document's file and the context's, which includes it, do not
// include each other.
std::shared_ptr<const VXEditorContext> VXDocument::editorContext() {
    // Not before the document is owned: a context made then would hold nothing for good.
    if (!editorContext_)
        if (auto self = selfPointer()) editorContext_ = std::make_shared<const VXEditorContext>(self);
    return editorContext_;
}
