#pragma once

#include "Classes/Common/VXMainModelProtocol.h"
#include "Platform/Foundation/Value.h"

// The product document's answers to the merge dialog's two commands. Create's object is
// {"urls": the ordered bracket file URLs as texts, "hdrSettingsModel": the settings object}.
class VXCorMainModelProtocol : public virtual VXMainModelProtocol {
public:
    static constexpr const char* protocolName = "VXCorMainModelProtocol";
    virtual void reactionVXUIIdCreateHDR(const ns::Value& object) = 0;
    virtual void reactionVXUIIdCancelHDR(const ns::Value& object) = 0;
};
