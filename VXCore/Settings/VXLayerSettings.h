#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXObject.h"

class VXLayerSettingsProtocol {
public:
    static constexpr const char* protocolName = "VXLayerSettingsProtocol";
    virtual ~VXLayerSettingsProtocol() = default;
    virtual uint64_t maxLayersCount() const = 0;
    virtual uint64_t maxFiltersCount() const = 0;
};

// The configured limits on a document's layers and on the filters of one layer, from the
// bundle resource "VXLayerSettings.plist". A missing resource, a missing key or a value that is
// not a number means no limit.
class VXLayerSettings : public VXLayerSettingsProtocol, public VXObject {
public:
    static inline constexpr uint64_t kNoLimit = UINT64_MAX;

    // Made once for the process from the bundle's resource.
    static const VXLayerSettings& settings();
    static std::shared_ptr<VXLayerSettings> initWithFilePath(const std::string& path);

    const std::optional<ns::Dictionary>& settingsDic() const { return settingsDic_; }
    uint64_t unsignedIntegerForKey(const std::string& key) const;
    uint64_t maxLayersCount() const override { return unsignedIntegerForKey("MaxLayersCount"); }
    uint64_t maxFiltersCount() const override { return unsignedIntegerForKey("MaxFiltersCount"); }

private:
    std::optional<ns::Dictionary> settingsDic_;
};
