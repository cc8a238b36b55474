#pragma once

#include <memory>

#include "Platform/VXClasses/VXObject.h"

class VXEditorContext;

// The document as its controllers see it (their main model).
class VXMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXMainModelProtocol";
    // The typed parts of the document (Classes/Application/Document/VXEditorContext.h), made once
    // by the document, so that whoever hands a controller its model hands these with it and no
    // controller casts the model; none for a model that is not an editor document.
    virtual std::shared_ptr<const VXEditorContext> editorContext() { return nullptr; }
};
