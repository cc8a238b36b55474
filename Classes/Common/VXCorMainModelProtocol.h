#pragma once

#include <memory>
#include <vector>

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXObject.h"

class VXHDRSettingsProtocol;

// What the merge dialog's Create asks for: the bracket files in the dialog's order and the merge
// options the dialog edited (the same object, so the document goes on with them).
struct VXHDRMergeRequest {
    std::vector<ns::URL> urls;
    std::shared_ptr<VXHDRSettingsProtocol> settings;
};

// The product document's answers to the merge dialog's two commands. Create's object carries a
// VXHDRMergeRequest (ns::Value::object); Cancel's is empty.
class VXCorMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXCorMainModelProtocol";
    virtual void reactionVXUIIdCreateHDR(const ns::Value& object) = 0;
    virtual void reactionVXUIIdCancelHDR(const ns::Value& object) = 0;
};
