#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXObject.h"

// The product document's answers to the merge dialog's two commands. Create's object is
// {"urls": the ordered bracket file URLs as texts, "hdrSettingsModel": the settings object}.
class VXCorMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXCorMainModelProtocol";
    virtual void reactionVXUIIdCreateHDR(const ns::Value& object) = 0;
    virtual void reactionVXUIIdCancelHDR(const ns::Value& object) = 0;
};
