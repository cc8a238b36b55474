#pragma once

#include <memory>
#include <string>

#include "VXCore/ImageProcessing/VXParentProtocol.h"

// A node of the layer tree as its parent sees it.
class VXProcessorChildProtocol {
public:
    virtual ~VXProcessorChildProtocol() = default;
    virtual std::string identifier() const = 0;
    virtual std::string name() const = 0;
    virtual std::weak_ptr<VXParentProtocol> parent() const = 0;
    virtual void setParent(std::weak_ptr<VXParentProtocol> parent) = 0;
};
