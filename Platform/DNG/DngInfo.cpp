/*
 * Extracts from a DNG, or another classic TIFF, the facts needed to render it, and decodes its
 * transparency mask. readDngInfo checks the header, takes orientation, neutral, exposure and
 * profile from the first directory, then walks the linked directories for the raw image's size and
 * crop and for the mask's location. readTransparencyMask later uses that location, so it must be
 * given the same bytes and the DngInfo read from them. It lets libtiff read through callbacks on
 * the memory buffer and reduces the samples to one byte per pixel. The path variants map the file
 * and pass it on. Failures return false with a text.
 */
#include <Platform/DNG/DngInfo.h>
#include <Platform/Files/InputFile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiffio.h>

#include <Platform/DNG/TiffFields.h>

namespace dng {

namespace {

using tiff::Field;
using tiff::Reader;

enum Tag : uint16_t {
    kNewSubFileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kOrientation = 274,
    kSubIFDs = 330,
    kDNGVersion = 50706,
    kUniqueCameraModel = 50708,
    kDefaultCropOrigin = 50719,
    kDefaultCropSize = 50720,
    kAsShotNeutral = 50728,
    kBaselineExposure = 50730,
    kActiveArea = 50829,
};

// NewSubFileType values, compared for equality: a directory with further bits set, such as 5,
// counts as neither kind.
constexpr uint32_t kMainImage = 0;
constexpr uint32_t kTransparencyMask = 4;
// Limits both the directories visited and the sub-directory offsets taken from one of them.
constexpr size_t kMaxDirectories = 64;
// A mask larger than this is refused rather than allocated: 65535 x 65535 is the largest picture
// the crop search is for, and outside bytes must not decide how much memory is taken.
constexpr uint64_t kMaxMaskPixels = uint64_t(1) << 30;

// The most one byte of a strip or tile in this coding can decode to: a PackBits run of two bytes
// gives 128; deflate's longest match in its shortest codes about 1032; a 9-bit LZW code stands for
// at most 4096 bytes; zstd's and LZMA's runs (the codings libtiff knows beyond these) stay under
// 32768. What a mask's declared size may take is bounded by this times the bytes the file holds.
uint64_t mostDecodedPerByte(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            // A two-byte run that yields 128 bytes makes 64 per byte.
            return 64;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;
        case COMPRESSION_LZW:
            // A 9-bit code is 9/8 of a byte, so one byte accounts for 4096 * 8 / 9 decoded bytes;
            // the added 1 makes up for the integer division, giving 3641.
            return 4096 * 8 / 9 + 1;
        default:
            return 32768;
    }
}

// A read-only view of a whole file, released on every path out.
class MappedFile {
public:
    // On failure the constructor does not throw: data() stays null and error() holds the reason,
    // so callers test data() first.
    explicit MappedFile(const std::string& path) {
        fd_ = files::openRegularFile(path);
        if (fd_ < 0) {
            error_ = errno == EINVAL ? path + " is not a regular file" : "cannot open " + path + ": " + std::strerror(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = path + " is not a regular file";
            return;
        }
        size_ = size_t(st.st_size);
        // mmap refuses a length of zero, so an empty file gets its own message here.
        if (size_ == 0) {
            error_ = path + " is empty";
            return;
        }
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (p == MAP_FAILED) {
            error_ = "cannot map " + path + ": " + std::strerror(errno);
            size_ = 0;
            return;
        }
        data_ = static_cast<const uint8_t*>(p);
    }
    // Releases only what was acquired, since the constructor can stop after opening the file but
    // before mapping it. Pointers from data() end with this object.
    ~MappedFile() {
        if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would unmap and close the same resources a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::string error_;
};

// A field that is present but has no values counts as missing.
uint32_t firstUnsigned(const Reader& r, const std::vector<Field>& fields, uint16_t tag, uint32_t fallback) {
    const Field* f = tiff::findField(fields, tag);
    return f && f->count >= 1 ? tiff::unsignedAt(r, *f, 0) : fallback;
}

bool headerOf(const uint8_t* data, size_t size, bool& big, uint32_t& first, std::string& error) {
    // Eight bytes cover the byte-order mark, the number 42 and the offset of the first directory.
    if (!data || size < 8) {
        error = "too short for a TIFF header";
        return false;
    }
    if (data[0] == 'I' && data[1] == 'I')
        big = false;
    else if (data[0] == 'M' && data[1] == 'M')
        big = true;
    else {
        error = "not a TIFF file";
        return false;
    }
    const Reader r(data, size, big);
    // BigTIFF carries 43 here and is refused, so the offsets handled below are 32 bits wide.
    if (r.u16(2) != 42) {
        error = "not a TIFF file";
        return false;
    }
    first = r.u32(4);
    return true;
}

// libtiff reads the mask from memory; its messages go to the caller's error text.
struct MemoryTiff {
    const uint8_t* data;
    size_t size;
    // May lie beyond size after a seek; readProc then delivers nothing.
    uint64_t position = 0;
    std::string* error;
};

// Delivers a short count at the end of the buffer instead of reading past it: with 100 bytes and
// position 90, a request for 20 returns 10.
tmsize_t readProc(thandle_t h, void* buffer, tmsize_t n) {
    auto* m = static_cast<MemoryTiff*>(h);
    if (n < 0 || m->position >= m->size) return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(n), m->size - m->position);
    std::memcpy(buffer, m->data + m->position, size_t(count));
    m->position += count;
    return tmsize_t(count);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }
// The offset is unsigned, so a backward seek arrives wrapped around and the addition wraps it
// back: position 100 with an offset of -20 becomes 80.
toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    uint64_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
    m->position = base + offset;
    return m->position;
}
// The buffer belongs to the caller, so closing has nothing to release.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<MemoryTiff*>(h)->size; }
// Reports that no mapping is available, which leaves libtiff with readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Keeps the first message and drops later ones, which are often consequences of it. The non-zero
// result tells libtiff that the message is dealt with, so its global handler does not print it.
int errorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* error = static_cast<std::string*>(user);
    if (error->empty()) *error = std::string(module ? module : "libtiff") + ": " + text;
    return 1;
}
int warningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// Gives the crop relative to the active area's top left corner, or to the whole image when there
// is no active area. The active area is stored as top, left, bottom, right: {10, 20, 3010, 4020}
// gives w = 4000 and h = 3000.
void DngInfo::defaultCropArea(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom) const {
    int64_t w = rawWidth, h = rawHeight;
    if (hasActiveArea) {
        w = int64_t(activeArea[3]) - int64_t(activeArea[1]);
        h = int64_t(activeArea[2]) - int64_t(activeArea[0]);
    }
    if (!hasDefaultCrop) {
        left = top = 0;
        right = w;
        bottom = h;
        return;
    }
    // llround has no defined result for values outside its range, so non-finite input becomes 0
    // and the rest is clamped first.
    auto rounded = [](double v) {
        return std::isfinite(v) ? int64_t(std::llround(std::clamp(v, -2147483648.0, 2147483647.0))) : int64_t(0);
    };
    left = rounded(defaultCropOrigin[0]);
    top = rounded(defaultCropOrigin[1]);
    // The sum is rounded, not its parts, so the far edge lands on the nearest pixel: origin 8.4
    // and size 100.4 give 109, where separate rounding would give 108.
    right = rounded(defaultCropOrigin[0] + defaultCropSize[0]);
    bottom = rounded(defaultCropOrigin[1] + defaultCropSize[1]);
}

bool readDngInfo(const uint8_t* data, size_t size, DngInfo& info, std::string& error) {
    bool big = false;
    uint32_t first = 0;
    if (!headerOf(data, size, big, first, error)) return false;
    const Reader r(data, size, big);
    std::vector<Field> fields;
    uint32_t next = 0;
    // Only the first directory is mandatory; an unreadable one met later in the walk is skipped.
    if (!tiff::readDirectory(r, first, fields, &next)) {
        error = "the first directory or one of its values lies past the end of the file";
        return false;
    }

    // Results collect in a local object, so the caller's info is left unchanged when the read
    // fails.
    DngInfo out;
    if (const Field* f = tiff::findField(fields, kDNGVersion); f && f->count >= 4 && tiff::typeSize(f->type) == 1)
        for (int i = 0; i < 4; ++i) out.version[i] = r.at(f->offset)[i];
    out.orientation = firstUnsigned(r, fields, kOrientation, 1);
    if (out.orientation < 1 || out.orientation > 8) out.orientation = 1;
    if (const Field* f = tiff::findField(fields, kUniqueCameraModel)) out.uniqueCameraModel = tiff::textOf(r, *f);
    // More than four values are ignored as a whole, which leaves asShotNeutral empty.
    if (const Field* f = tiff::findField(fields, kAsShotNeutral); f && f->count <= 4)
        for (uint32_t i = 0; i < f->count; ++i) out.asShotNeutral.push_back(tiff::numberAt(r, *f, i));
    // A value no camera writes (not a number, or beyond 16 EV) would only blow every pixel up.
    if (const Field* f = tiff::findField(fields, kBaselineExposure); f && f->count >= 1) {
        const double v = tiff::numberAt(r, *f, 0);
        if (std::isfinite(v) && std::fabs(v) <= 16.0) out.baselineExposure = v;
    }
    // The version stays zero without a usable DNGVersion tag, and a plain TIFF is then not
    // searched for a profile.
    if (out.version[0] != 0) {
        // A bad profile costs only the profile: the exception ends here and the rest of the file
        // is still read.
        try {
            out.hasProfile = out.profile.parseDirectory(data, size, big, first);
        } catch (const Exception&) {
            out.hasProfile = false;
        }
        // An embedded profile that names no camera takes the file's own model, which ties it to
        // that camera.
        if (out.hasProfile && out.profile.uniqueCameraModel.empty()) out.profile.uniqueCameraModel = out.uniqueCameraModel;
    }

    // The first directory, its chain and their sub-directories (two levels), each once.
    std::set<uint32_t> seen;
    std::vector<uint32_t> queue = {first};
    // Goes by index, and copies the offset, because push_back inside the loop can move the queue's
    // storage.
    for (size_t k = 0; k < queue.size() && seen.size() < kMaxDirectories; ++k) {
        const uint32_t at = queue[k];
        // Skips offsets already visited, so directories that point back at each other cannot keep
        // the walk going.
        if (!seen.insert(at).second) continue;
        if (!tiff::readDirectory(r, at, fields, &next)) continue;
        if (next) queue.push_back(next);
        if (const Field* f = tiff::findField(fields, kSubIFDs))
            for (uint32_t i = 0; i < f->count && i < kMaxDirectories; ++i) queue.push_back(tiff::unsignedAt(r, *f, i));
        const uint32_t type = firstUnsigned(r, fields, kNewSubFileType, 0);
        const uint32_t w = firstUnsigned(r, fields, kImageWidth, 0), h = firstUnsigned(r, fields, kImageLength, 0);
        // The first full-size directory with non-zero dimensions wins. A missing NewSubFileType
        // reads as 0 and so counts as full size.
        if (type == kMainImage && out.rawWidth == 0 && w > 0 && h > 0) {
            out.rawWidth = w;
            out.rawHeight = h;
            if (const Field* a = tiff::findField(fields, kActiveArea); a && a->count == 4) {
                for (uint32_t i = 0; i < 4; ++i) out.activeArea[i] = tiff::unsignedAt(r, *a, i);
                // An area that is empty or reaches outside the image leaves the flag false, and
                // defaultCropArea then uses the full raw size.
                out.hasActiveArea = out.activeArea[2] > out.activeArea[0] && out.activeArea[3] > out.activeArea[1] &&
                                    out.activeArea[2] <= h && out.activeArea[3] <= w;
            }
            const Field* o = tiff::findField(fields, kDefaultCropOrigin);
            const Field* s = tiff::findField(fields, kDefaultCropSize);
            // The size tag decides whether there is a crop; without a matching origin the crop
            // starts at 0, 0.
            if (s && s->count == 2) {
                out.hasDefaultCrop = true;
                for (uint32_t i = 0; i < 2; ++i) {
                    out.defaultCropSize[i] = tiff::numberAt(r, *s, i);
                    out.defaultCropOrigin[i] = o && o->count == 2 ? tiff::numberAt(r, *o, i) : 0.0;
                }
            }
        } else if (type == kTransparencyMask && out.maskDirectory == 0 && w > 0 && h > 0) {
            // Stores the directory's file offset, not an index. Zero can mean "no mask" because
            // the header occupies offset 0.
            out.maskDirectory = at;
            out.maskWidth = w;
            out.maskHeight = h;
        }
    }
    info = std::move(out);
    return true;
}

// The mapping ends when this returns, so whatever info keeps must own its data.
bool readDngInfoFile(const std::string& path, DngInfo& info, std::string& error) {
    const MappedFile file(path);
    if (!file.data()) {
        error = file.error();
        return false;
    }
    return readDngInfo(file.data(), file.size(), info, error);
}

bool imageDataInsideFile(const std::string& path) {
    const MappedFile file(path);
    // A file that cannot be mapped is left to its decoder to judge.
    return !file.data() || tiff::imageDataInside(file.data(), file.size());
}

// Works in a fixed order: match the directory against info, bound the decoded size by the bytes
// present, and only then allocate and decode. The caller's mask is replaced only after every strip
// or tile has decoded.
bool readTransparencyMask(const uint8_t* data, size_t size, const DngInfo& info, std::vector<uint8_t>& mask,
                          std::string& error) {
    if (info.maskDirectory == 0) {
        error = "no transparency mask";
        return false;
    }
    const uint64_t W = info.maskWidth, H = info.maskHeight;
    // Both sides come from 32-bit tags, so their product fits in 64 bits.
    if (W == 0 || H == 0 || W * H > kMaxMaskPixels) {
        error = "transparency mask of unusable size";
        return false;
    }
    MemoryTiff memory{data, size, 0, &error};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, nullptr);
    // In the mode, "r" opens for reading and "m" turns memory mapping off, so libtiff's reads go
    // through readProc and its bounds check.
    TIFF* tif = TIFFClientOpenExt("dng", "rm", &memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
    // The options are needed only for the open call; the handle keeps the handlers, and error
    // outlives it as the caller's string.
    TIFFOpenOptionsFree(options);
    if (!tif) {
        if (error.empty()) error = "libtiff cannot open the file";
        return false;
    }
    // Closes the handle on every return below. It is declared after memory and so destroyed before
    // it, while the callbacks can still use their state.
    std::unique_ptr<TIFF, void (*)(TIFF*)> closer(tif, TIFFClose);
    if (!TIFFSetSubDirectory(tif, info.maskDirectory)) {
        if (error.empty()) error = "the transparency mask's directory cannot be read";
        return false;
    }
    uint32_t w = 0, h = 0;
    uint16_t bps = 8, spp = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // The sizes libtiff sees must equal those in info, because the output buffer and the copying
    // below are laid out from W and H.
    if (w != W || h != H || spp != 1 || (bps != 8 && bps != 16)) {
        error = "transparency mask of an unsupported layout";
        return false;
    }
    const size_t bytesPerSample = bps / 8;
    // Nothing is allocated for the mask before its strips or tiles, as the file holds them (each
    // cut at the file's end), are known to be able to decode to its declared size: a file of a
    // few kilobytes may not ask for hundreds of megabytes.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // libtiff can recognise a coding that its build has no decoder for.
    if (!TIFFIsCODECConfigured(compression)) {
        error = "transparency mask in a coding libtiff cannot decode (" + std::to_string(compression) + ")";
        return false;
    }
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t decoded = W * H * bytesPerSample;
    if (tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        // Tiles are stored whole, padding included, so they count in full: a 100 x 100 mask in 64
        // x 64 tiles has four of them, 16384 samples instead of 10000. An overflowing product
        // becomes the largest value.
        if (__builtin_mul_overflow(uint64_t(tw) * th, uint64_t(pieces) * bytesPerSample, &decoded))
            decoded = UINT64_MAX;
    }
    // Every strip or tile takes at least one byte of the file.
    uint64_t held = 0;
    // The comparison with size also bounds the loop, whatever number of pieces the tags declare.
    if (pieces > 0 && pieces <= size) {
        for (uint32_t i = 0; i < pieces; ++i) {
            int failed = 0;
            const uint64_t at = TIFFGetStrileOffsetWithErr(tif, i, &failed);
            const uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &failed);
            if (failed) {
                held = 0;
                break;
            }
            // Counts only the part inside the file: in 1000 bytes, a strip at 900 that claims 500
            // adds 100.
            if (at < size) held += std::min<uint64_t>(bytes, size - at);
        }
        held = std::min<uint64_t>(held, size);  // strips that share their bytes hold them once
    }
    // Dividing avoids the overflow a multiplication could meet. An 8-bit deflate mask of 4000 x
    // 3000 needs 12000000 / 1032, so at least 11627 bytes must be held.
    if (held == 0 || decoded / mostDecodedPerByte(compression) > held) {
        error = "the transparency mask's " + std::to_string(W) + " x " + std::to_string(H) +
                " pixels are more than its " + std::to_string(held) + " bytes in the file can hold";
        return false;
    }
    std::vector<uint8_t> out(size_t(W * H), 0);
    // Copies one decoded block to (x0, y0) and cuts it at the right and bottom edges, which drops
    // tile padding and the unused rows of a last strip. The stride counts samples, not bytes.
    auto store = [&](const uint8_t* src, uint64_t x0, uint64_t y0, uint64_t bw, uint64_t bh, uint64_t stride) {
        for (uint64_t y = 0; y < bh && y0 + y < H; ++y)
            for (uint64_t x = 0; x < bw && x0 + x < W; ++x) {
                const uint8_t* s = src + (y * stride + x) * bytesPerSample;
                // Sixteen-bit masks keep their high byte (native order after libtiff's decode).
                uint8_t v = s[0];
                if (bytesPerSample == 2) {
                    uint16_t s16;
                    // Copied through memcpy because the byte buffer carries no uint16_t alignment
                    // promise. The value 0xABCD is stored as 0xAB.
                    std::memcpy(&s16, s, 2);
                    v = uint8_t(s16 >> 8);
                }
                out[size_t((y0 + y) * W + x0 + x)] = v;
            }
    };
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tif);
        // store reads up to tw * th samples from the buffer, so a smaller tile size must be
        // refused; a zero width or height would also keep the loops below from advancing.
        if (tw == 0 || th == 0 || tileSize <= 0 || uint64_t(tileSize) < uint64_t(tw) * th * bytesPerSample) {
            error = "transparency mask with unusable tiles";
            return false;
        }
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        for (uint64_t y = 0; y < H; y += th)
            for (uint64_t x = 0; x < W; x += tw) {
                if (TIFFReadTile(tif, tile.data(), uint32_t(x), uint32_t(y), 0, 0) < 0) {
                    if (error.empty()) error = "a tile of the transparency mask cannot be decoded";
                    return false;
                }
                store(tile.data(), x, y, tw, th, tw);
            }
    } else {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // Without the tag the default is the largest 32-bit value, meaning a single strip; it is
        // cut to the mask's height before it enters the size check.
        if (rowsPerStrip == 0 || rowsPerStrip > H) rowsPerStrip = uint32_t(H);
        const tmsize_t stripSize = TIFFStripSize(tif);
        if (stripSize <= 0 || uint64_t(stripSize) < uint64_t(rowsPerStrip) * W * bytesPerSample) {
            error = "transparency mask with unusable strips";
            return false;
        }
        std::vector<uint8_t> strip(static_cast<size_t>(stripSize));
        // The last strip may be shorter: with 100 rows and 32 per strip it starts at row 96 and
        // holds 4, and store stops at H.
        for (uint64_t y = 0; y < H; y += rowsPerStrip) {
            const tstrip_t s = TIFFComputeStrip(tif, uint32_t(y), 0);
            if (TIFFReadEncodedStrip(tif, s, strip.data(), stripSize) < 0) {
                if (error.empty()) error = "a strip of the transparency mask cannot be decoded";
                return false;
            }
            store(strip.data(), 0, y, W, rowsPerStrip, W);
        }
    }
    mask = std::move(out);
    return true;
}

bool readTransparencyMaskFile(const std::string& path, const DngInfo& info, std::vector<uint8_t>& mask,
                              std::string& error) {
    const MappedFile file(path);
    if (!file.data()) {
        error = file.error();
        return false;
    }
    return readTransparencyMask(file.data(), file.size(), info, mask, error);
}

}  // namespace dng
