#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

namespace ns {

// Property lists in XML, through the image library's reader and writer. Dates are stored in whole
// seconds (the fraction is dropped); null and object values cannot be stored.
class PropertyListSerialization {
public:
    static std::optional<Data> dataWithPropertyList(const Value& value, Error* error = nullptr);
    // The binary form (version 1.0).
    static std::optional<Data> binaryDataWithPropertyList(const Value& value, Error* error = nullptr);
    // Reads the XML or the binary form.
    static std::optional<Value> propertyListWithData(const Data& data, Error* error = nullptr);
    // The binary form with keyed-archive UIDs kept, each as a dictionary of one key, "CF$UID",
    // holding its number (as the XML form writes them).
    static constexpr const char* kUIDKey = "CF$UID";
    static std::optional<Value> binaryPropertyListKeepingUIDsWithData(const Data& data, Error* error = nullptr);
    // The binary form with those dictionaries written back as UIDs (keyed archives).
    static std::optional<Data> binaryDataKeepingUIDsWithPropertyList(const Value& value, Error* error = nullptr);
    static bool writePropertyList(const Value& value, const std::string& path, bool atomically,
                                  Error* error = nullptr);
    // The property lists of this application (presets and their lists, settings, history
    // states) are kilobytes to a few megabytes: a larger file, or one that is not a regular file
    // (a FIFO, a device), is refused before it is read. A caller that knows its file carries
    // more (a document handed over inside one) says so.
    static constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;
    // The one cap of every preset read, whatever brings it: a pack's or an imported preset, the
    // host's -VXPresetPath preset, a previous version's keyed archive. Each is one property list
    // of a few kilobytes (a bundle's pictures are files beside it, not in it).
    static constexpr uint64_t kMaxPresetBytes = kMaxFileBytes;
    static std::optional<Value> propertyListWithContentsOfFile(const std::string& path, Error* error = nullptr,
                                                               uint64_t maxBytes = kMaxFileBytes);
};

}  // namespace ns
