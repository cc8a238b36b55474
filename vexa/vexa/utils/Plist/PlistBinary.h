#pragma once

#include <cstdint>
#include <vector>

#include <vexa/utils/Plist/Plist.h>

namespace Plist {

// The working record of one binary encoding or decoding.
struct PlistHelperData {
    std::vector<int32_t> offsets;
    std::vector<unsigned char> objectBytes;  // writing: the whole file at the end; reading: the object table
    int32_t offsetSize = 0;
    int64_t offsetTablePos = 0;
    int32_t refSize = 0;
    int32_t nextRef = 0;
};

// Encodes into a fresh record; objectBytes then holds the complete file.
void writePlistBinary(PlistHelperData& data, const boost::any& value);

// Decodes size bytes that begin with "bplist00", starting with object 0. Damaged data raises
// Error (or boost::locale::conv::conversion_error for broken UTF-16); cycles, nesting deeper
// than kMaxDepth and trees that would expand beyond a fixed budget of objects are refused.
boost::any parseBinaryPlist(const unsigned char* data, long long size);

// A keyed archive's reference to another object of its "$objects" (marker 0x8n), as
// parseBinaryPlistWithUIDs returns it and writePlistBinary writes it.
struct UID {
    uint64_t value = 0;
    bool operator==(const UID& other) const { return value == other.value; }
};

// As parseBinaryPlist, with every rule kept, but UID objects of up to 8 bytes come back as UID
// instead of being refused: keyed archives are made of them.
boost::any parseBinaryPlistWithUIDs(const unsigned char* data, long long size);

// Number of objects a value takes in the binary form.
int countAny(const boost::any& value);

}  // namespace Plist
