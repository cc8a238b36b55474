#pragma once

#include <string>

#include "Platform/VXClasses/VXObject.h"

// The strip at the top of a document window, made by the injector with the window's document.
// Its container and content sides come with the view controller that adopts it.
class VXTopbarProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXTopbarProtocol";
    virtual const std::string& imagePath() const = 0;
    virtual void setImagePath(const std::string& path) = 0;
};
