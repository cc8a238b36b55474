#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"
#include "VXCore/Model/Entities/VXPresetModelProtocol.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/VXSPluginModeManager.h"  // kVXPresetIdentifierKey, shared with the plug-in hosts

extern const char* const kVXPresetErrorDomain;  // "Preset"
enum : int64_t { kVXPresetSerializeErrorCode = 1000, kVXPresetMissingErrorCode = 1002 };

// Keys of the preset dictionary (and kVXPresetIdentifierKey).
extern const char* const kVXPresetUUIDKey;           // "uuid"
extern const char* const kVXPresetGroupIdentifierKey;  // "group_identifier"
extern const char* const kVXPresetPriorityKey;       // "priority"
extern const char* const kVXAdjustmentLayersKey;     // "AdjustmentLayers"
extern const char* const kVXCachedResourcesKey;      // "CachedResources"

// A saved look: the layer dictionary of a layer's adjustment layers, with what identifies and
// orders it. Stored as one property-list file, or as a bundle folder that also carries the
// resource files its layers refer to and thumbnails of the pictures among them.
class VXPreset : public VXPresetModelProtocol, public VXObject {
public:
    VXPreset() = default;
    ~VXPreset() override = default;
    // Null when neither a file nor a bundle's "Contents/preset.vrp" reads as a dictionary.
    static std::shared_ptr<VXPreset> initWithPath(const std::string& path);
    static std::shared_ptr<VXPreset> initWithDic(const ns::Dictionary& dictionary);

    ns::Dictionary serialize() override;

    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> v) { identifier_ = std::move(v); }
    const std::optional<std::string>& uuid() const override { return uuid_; }
    void setUuid(std::optional<std::string> v) { uuid_ = std::move(v); }
    const std::optional<std::string>& groupIdentifier() const override { return groupIdentifier_; }
    void setGroupIdentifier(std::optional<std::string> v) { groupIdentifier_ = std::move(v); }
    bool isFavorite() const override { return isFavorite_; }
    void setIsFavorite(bool v) { isFavorite_ = v; }
    uint8_t priority() const override { return priority_; }
    void setPriority(uint8_t v) { priority_ = v; }
    float amount() const { return amount_; }
    void setAmount(float v) { amount_ = v; }
    const std::optional<ns::Dictionary>& layersInfo() const { return layersInfo_; }
    void setLayersInfo(std::optional<ns::Dictionary> v) { layersInfo_ = std::move(v); }

    // The identifier without its extension.
    std::string name() const;
    // The group's folder joined with the identifier; empty when the group is not found.
    std::string path() const override;
    bool isInContainersGroup() const;

    // Same UUID ignoring case, or the same identifier after canonical decomposition and
    // lower-casing.
    bool isEqualTo(const VXPreset* other) const;
    bool isAssociatedWithUUID(const std::string& uuid) const { return uuid_ && *uuid_ == uuid; }
    bool isAssociatedWithName(const std::string& name) const;
    void generateNewUUID();

    // The bundle form when the layers carry resources, else the single file, at path().
    bool save(ns::Error* error) override;
    bool saveAsFile(ns::Error* error) { return saveAsFileAtPath(path(), error); }
    bool saveAsFileAtPath(const std::string& path, ns::Error* error);
    bool saveAtFolder(const std::string& folder, ns::Error* error);
    // Built beside the old bundle and swapped in on success, so a failed save keeps the old one.
    bool saveAsBundle(ns::Error* error) { return saveAsBundleAtPath(path(), error); }
    bool saveAsBundleAtPath(const std::string& path, ns::Error* error);
    // Renames (a new name, not taken) and saves; without a name saves in place.
    bool updateName(const std::optional<std::string>& name, ns::Error* error);
    bool update(ns::Error* error) { return updateName(std::nullopt, error); }
    bool remove(ns::Error* error) { return removePresetAtPath(path(), error); }
    static bool removePresetAtPath(const std::string& path, ns::Error* error);

    // Identifiers compared as the preset equality compares them.
    static std::string normalizedIdentifier(const std::string& identifier);

protected:
    void readDictionary(const ns::Dictionary& dictionary);

private:
    std::optional<std::string> identifier_;
    std::optional<std::string> uuid_;
    std::optional<std::string> groupIdentifier_;
    bool isFavorite_ = false;
    uint8_t priority_ = 0;
    float amount_ = 0.0f;
    std::optional<ns::Dictionary> layersInfo_;
};
