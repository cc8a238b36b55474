#pragma once

#include <cstdint>

#include "Platform/Foundation/Geometry.h"
#include "Platform/VXClasses/VXObject.h"

// The crop bar as the slot knows it: a container (through its view controller base) that keeps
// three values for whoever set them; the bar itself never reads them.
class VXCropModeProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXCropModeProtocol";

    uint64_t guidesType() const { return guidesType_; }
    void setGuidesType(uint64_t type) { guidesType_ = type; }
    double rotation() const { return rotation_; }
    void setRotation(double rotation) { rotation_ = rotation; }
    ns::Rect cropRect() const { return cropRect_; }
    void setCropRect(ns::Rect rect) { cropRect_ = rect; }

private:
    uint64_t guidesType_ = 0;
    double rotation_ = 0;
    ns::Rect cropRect_;
};
