#pragma once

#include <string>

// A node of the layer tree as its parent sees it: what it is and what it is called.
class VXProcessorChildProtocol {
public:
    virtual ~VXProcessorChildProtocol() = default;
    virtual std::string identifier() const = 0;
    virtual std::string name() const = 0;
};
