#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vexa/camera_profiles/DCPData.h>

namespace vexa {

// The profile cache file's chunk form. Magic 'QDCP', version, then chunks (end offset, id,
// payload) up to the end of the data.
constexpr int32_t kProfileFileMagic = 0x51444350;
enum ProfileChunkId : uint8_t {
    kToneCurve = 1,
    kGammaCurve,
    kHueSatMap1,
    kHueSatMap2,
    kLookTable,
    kHueSatMapEncode,
    kHueSatMapDecode,
    kLookTableEncode,
    kLookTableDecode,
    kTemperature1,
    kTemperature2,
    kColorMatrix1,
    kColorMatrix2,
    kForwardMatrix1,
    kForwardMatrix2,
    kReductionMatrix1,
    kReductionMatrix2,
    kHasColorMatrix2,
    kBaselineExposureOffset,
};

// Larger files are refused before anything is allocated for them.
constexpr int64_t kMaxProfileFileSize = int64_t(64) << 20;

// Fills `p` from the chunks, every offset, count and size checked against the data; false for
// a wrong magic or a damaged chunk (`p` may then hold part of the data: parse into a copy).
bool parseProfileChunks(const uint8_t* data, size_t size, const std::string& path, DCPData::profile_t& p);
// The plain bytes of a compressed cache (int32 plain length, then the FLZ stream); false when
// the length is impossible or the decoder rejects the stream. Decompressions are serialised.
bool decompressProfileCache(const std::vector<uint8_t>& packed, std::vector<uint8_t>& plain);

}  // namespace vexa
