#pragma once

#include <memory>
#include <string>
#include <vector>

class VXIPLayer;

// A workspace as a layer uses it: an identity, a name for history texts and the filters it
// lays out.
class VXWorkspaceModelProtocol {
public:
    static constexpr const char* protocolName = "VXWorkspaceModelProtocol";
    virtual ~VXWorkspaceModelProtocol() = default;
    virtual std::string identifier() const = 0;
    virtual std::string localizedName() const = 0;
    virtual std::vector<std::shared_ptr<VXIPLayer>> subLayers() const = 0;
};
