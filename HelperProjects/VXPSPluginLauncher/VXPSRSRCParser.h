#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Reads a Photoshop plug-in bundle's resources: whether it is a filter, its name and its entry
// point. Until the plug-in host is in this build the parser reads nothing (every bundle is
// refused); the host (and tests) install a factory of theirs.
class VXPSRSRCParser {
public:
    virtual ~VXPSRSRCParser() = default;
    // A parser from the installed factory.
    static std::shared_ptr<VXPSRSRCParser> make();
    // Empty restores the parser that reads nothing.
    static void setFactory(std::function<std::shared_ptr<VXPSRSRCParser>()> factory);

    // True when the bundle is a filter package whose resources could be read.
    virtual bool parsePluginAtPath(const std::string&) { return false; }
    bool isFilter() const { return isFilter_; }
    const std::optional<std::string>& name() const { return name_; }
    const std::string& entryPointName() const { return entryPointName_; }

protected:
    bool isFilter_ = false;
    std::optional<std::string> name_;
    std::string entryPointName_;
};
