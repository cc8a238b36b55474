#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reads a Photoshop filter bundle's resources: whether it is a filter, its name, its entry point
// and version, from the PiPL properties of the "….rsrc" file under "Contents/Resources". The
// scan reads bytes only and never past the file's end; a record cut short gives no value.
// Tests may install a factory of their own.
class VXPSRSRCParser {
public:
    virtual ~VXPSRSRCParser() = default;
    // A parser from the installed factory (the real one when none is installed).
    static std::shared_ptr<VXPSRSRCParser> make();
    // Empty restores the real parser.
    static void setFactory(std::function<std::shared_ptr<VXPSRSRCParser>()> factory);

    // The bundle's "Contents/Info.plist" says "CFBundlePackageType" "8BFM".
    static bool isFilterPluginAtPath(const std::string& path);
    // The first "….rsrc" (any case) found walking "Contents/Resources", folders in name order;
    // empty when there is none.
    static std::string rsrcFilePathForPluginPath(const std::string& path);
    // The value of the next property `key` whose record starts at or after `start`; `start`
    // becomes the found record's place, or npos when there is none.
    static std::optional<std::string> rsrcContent(const std::vector<uint8_t>& content, const std::string& key,
                                                  size_t& start);

    // True when the bundle is a filter package whose resource file could be read (whether or not
    // it held a filter kind).
    virtual bool parsePluginAtPath(const std::string& path);
    bool isFilter() const { return isFilter_; }
    const std::optional<std::string>& name() const { return name_; }
    const std::string& entryPointName() const { return entryPointName_; }
    const std::string& entryPointMacIntel64() const { return entryPointName_; }
    int32_t vers() const { return vers_; }

protected:
    bool isFilter_ = false;
    std::optional<std::string> name_;
    std::string entryPointName_;
    int32_t vers_ = 0;
};
