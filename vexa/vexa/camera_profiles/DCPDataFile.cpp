/*
 * Saves a camera profile record as a chunk file with a compressed cache beside it, and loads
 * records back. Saving builds the whole chunk stream in memory through Writer, writes it, then
 * reads that file again as the encoder's input. Loading goes by extension: "dcp" takes the DNG
 * parser, "vxqcp" is decompressed before the chunks are parsed, and other names are read as plain
 * chunks. Each route fills a separate record and moves it into place last, so a failed load leaves
 * the current one as it was.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include <Platform/DNG/DngCameraProfile.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/camera_profiles/DCPDataChunks.h>
#include <vexa/camera_profiles/DCPData.h>
#include <vexa/camera_profiles/CamerasProfiles.h>
#include <vexa/utils/FLZ/FLZDecoder.h>
#include <vexa/utils/FLZ/FLZEncoder.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Hash/FHash.h>
#include <vexa/utils/Stream/FStream.h>
#include <Platform/Files/InputFile.h>

namespace vexa {

namespace {



class Writer {
public:
    // Appends the raw bytes of `v` in the machine's byte order, without padding. Callers name the
    // type because it fixes the width in the file: put<int32_t>(1) takes four bytes.
    template <typename T> void put(const T& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    // Stores a presence byte, the count, the first sample and then differences, so a running sum
    // rebuilds the curve up to float rounding. Samples 0, 0.25, 1 are written as 1, 3, 0, 0.25,
    // 0.75.
    void curve(const std::shared_ptr<DCPData::curve_t>& c) {
        // The count is stored as int16_t, whose maximum is 32767. A curve that is null, longer
        // than that or shorter than two samples is written as absent.
        if (!c || c->samples.size() < 2 || c->samples.size() > 32767) {
            put<uint8_t>(0);
            return;
        }
        put<uint8_t>(1);
        put<int16_t>(int16_t(c->samples.size()));
        put<float>(c->samples[0]);
        for (size_t i = 1; i < c->samples.size(); ++i) put<float>(c->samples[i] - c->samples[i - 1]);
    }
    // The number of deltas is not stored: the three division counts are the only sizes in the
    // payload. Each delta takes 12 bytes.
    void map(const std::shared_ptr<DCPData::hue_sat_map_t>& m) {
        if (!m) {
            put<uint8_t>(0);
            return;
        }
        put<uint8_t>(1);
        put<uint32_t>(m->hueDivisions);
        put<uint32_t>(m->satDivisions);
        put<uint32_t>(m->valDivisions);
        for (const auto& d : m->deltas) {
            put<float>(d.hueShift);
            put<float>(d.satScale);
            put<float>(d.valScale);
        }
    }
    // Columns come before rows, although the elements follow row by row. A 3x3 matrix takes 8 + 72
    // = 80 bytes.
    void matrix(const dng::Matrix& m) {
        put<uint32_t>(uint32_t(m.cols()));
        put<uint32_t>(uint32_t(m.rows()));
        for (int r = 0; r < m.rows(); ++r)
            for (int c = 0; c < m.cols(); ++c) put<double>(m(r, c));
    }
    // Reserves four bytes for the end offset, lets `payload` append, then fills the offset in. It
    // counts from the start of the file, not of the chunk: a double chunk starting at 100 has its
    // id at 104, its value from 105, and end offset 113.
    template <typename F> void chunk(uint8_t id, const char* name, F&& payload) {
        zaze::cout << name << "\n";
        // An index, not a pointer: the payload's appends may reallocate `bytes`.
        const size_t start = bytes.size();
        put<uint32_t>(0);
        put<uint8_t>(id);
        payload();
        const uint32_t end = uint32_t(bytes.size());
        std::memcpy(bytes.data() + start, &end, 4);
    }
    std::vector<uint8_t> bytes;
};

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // tested below.
    out.close();
    return bool(out);
}

bool loadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // tellg() gives -1 on failure. Both bounds are checked before the resize, so an oversized file
    // costs no memory.
    if (size < 0 || size > kMaxProfileFileSize) return false;
    bytes.resize(size_t(size));
    in.seekg(0);
    // An empty file succeeds with no bytes; a short read sets the stream's fail state and returns
    // false.
    return size == 0 || bool(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

}  // namespace

std::string DCPData::profile_t::cacheFileName(std::string cameraName) {
    // Works on the by-value copy. Hashing the canonical form lets spellings that reduce to the
    // same name share one cache file.
    CamerasProfiles::canonizeName(cameraName);
    return std::to_string(FHash::GetHash(cameraName)) + ".vxqcp";
}

bool DCPData::profile_t::save(const std::string& path) const {
    Writer w;
    w.put<int32_t>(kProfileFileMagic);
    w.put<int32_t>(1);
    // Leaving the chunk out lets load() supply a default tone curve. The gamma curve has no chunk
    // here, as load() sets the default one for chunk files.
    if (!omitToneCurve) w.chunk(kToneCurve, "TONE_CURVE", [&] { w.curve(toneCurve); });
    w.chunk(kHueSatMap1, "HUE_SAT_MAP1", [&] { w.map(hueSatMap1); });
    w.chunk(kHueSatMap2, "HUE_SAT_MAP2", [&] { w.map(hueSatMap2); });
    w.chunk(kLookTable, "LOOK_TABLE", [&] { w.map(lookTable); });
    w.chunk(kHueSatMapEncode, "HUE_SAT_MAP_ENCODE_CURVE", [&] { w.curve(hueSatMapEncode); });
    w.chunk(kHueSatMapDecode, "HUE_SAT_MAP_DECODE_CURVE", [&] { w.curve(hueSatMapDecode); });
    w.chunk(kLookTableEncode, "LOOK_TABLE_ENCODE_CURVE", [&] { w.curve(lookTableEncode); });
    w.chunk(kLookTableDecode, "LOOK_TABLE_DECODE_CURVE", [&] { w.curve(lookTableDecode); });
    w.chunk(kTemperature1, "TEMPERATURE1", [&] { w.put<double>(temperature1); });
    w.chunk(kTemperature2, "TEMPERATURE2", [&] { w.put<double>(temperature2); });
    w.chunk(kColorMatrix1, "COLOR_MATRIX1", [&] { w.matrix(colorMatrix1); });
    w.chunk(kColorMatrix2, "COLOR_MATRIX2", [&] { w.matrix(colorMatrix2); });
    w.chunk(kForwardMatrix1, "FORWARD_MATRIX1", [&] { w.matrix(forwardMatrix1); });
    w.chunk(kForwardMatrix2, "FORWARD_MATRIX2", [&] { w.matrix(forwardMatrix2); });
    w.chunk(kReductionMatrix1, "REDUCTION_MATRIX1", [&] { w.matrix(reductionMatrix1); });
    w.chunk(kReductionMatrix2, "REDUCTION_MATRIX2", [&] { w.matrix(reductionMatrix2); });
    w.chunk(kHasColorMatrix2, "HAS_COLOR_MATRIX2", [&] { w.put<uint8_t>(hasColorMatrix2 ? 1 : 0); });
    w.chunk(kBaselineExposureOffset, "BASELINE_EXPOSURE_OFFSET", [&] { w.put<float>(baselineExposureOffset); });
    if (!writeFile(path, w.bytes.data(), w.bytes.size())) return false;

    // The compressed cache beside it, named by the camera; read back once as a check copy.
    std::string folder = getFileParentPath(path);
    // For a bare file name the folder is empty; adding the slash anyway would point the cache at
    // the root directory.
    const std::string cachePath = (folder.empty() ? std::string() : folder + "/") + cacheFileName(getFileName(path));
    FStream plain;
    if (!plain.loadFile(path)) return false;
    plain.setPosition(plain.length());
    FStream packed;
    FLZEncoder encoder(3);
    encoder.quiet = 1;
    if (!encoder.ProcessStream(plain, packed)) return false;
    std::vector<uint8_t> file(4 + packed.length());
    // The plain length goes ahead of the packed stream, as decompressProfileCache expects.
    const int32_t length = int32_t(plain.length());
    std::memcpy(file.data(), &length, 4);
    if (packed.length()) std::memcpy(file.data() + 4, packed.data(), packed.length());
    if (!writeFile(cachePath, file.data(), file.size())) return false;

    std::vector<uint8_t> check;
    // The result of this step does not change the return value: the profile and its cache are
    // already written.
    if (decompressProfileCache(file, check)) writeFile(cachePath + ".!fppmt", check.data(), check.size());
    return true;
}

bool DCPData::profile_t::load(const std::string& path) {
    const std::string extension = getFileExtension(path);
    if (extension == "dcp") {
        dng::CameraProfile parsed;
        if (!parsed.parseFile(path)) return false;
        // A conversion that throws halfway leaves only this temporary record partly filled.
        profile_t filled;
        try {
            filled.load(&parsed);
        } catch (const dng::Exception& e) {
            writeDiagnostic("DCP profile '" + path + "' is unusable: " + e.what());
            return false;
        }
        *this = std::move(filled);
        return true;
    }
    std::vector<uint8_t> data;
    if (extension == "vxqcp") {
        std::vector<uint8_t> packed;
        if (!loadBytes(path, packed)) return false;
        if (!decompressProfileCache(packed, data)) {
            writeDiagnostic("DCPData file: cannot decompress '" + path + "'");
            return false;
        }
    } else if (!loadBytes(path, data)) {
        return false;
    }
    profile_t p = *this;
    if (!parseProfileChunks(data.data(), data.size(), path, p)) return false;
    // Must follow the parse, because the fallback curve depends on the exposure offset read from
    // the chunks.
    if (!p.toneCurve) p.toneCurve = getDrevonToneCurve(p.baselineExposureOffset);
    p.gammaCurve = getDefaultGamma();
    p.fromDCP = false;
    *this = std::move(p);
    return true;
}

}  // namespace vexa
