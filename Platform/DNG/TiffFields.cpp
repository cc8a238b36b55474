#include <Platform/DNG/TiffFields.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace dng::tiff {

size_t typeSize(uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;   // byte, ascii, sbyte, undefined
        case 3: case 8: return 2;                   // short, sshort
        case 4: case 9: case 11: case 13: return 4; // long, slong, float, ifd
        case 5: case 10: case 12: return 8;         // rational, srational, double
        default: return 0;
    }
}

bool readDirectory(const Reader& r, uint32_t ifd, std::vector<Field>& fields, uint32_t* next) {
    fields.clear();
    if (next) *next = 0;
    if (!r.fits(ifd, 2)) return false;
    const uint16_t entries = r.u16(ifd);
    if (!r.fits(uint64_t(ifd) + 2, uint64_t(entries) * 12)) return false;
    fields.reserve(entries);
    for (uint16_t e = 0; e < entries; ++e) {
        const size_t at = ifd + 2 + size_t(e) * 12;
        Field f;
        f.tag = r.u16(at);
        f.type = r.u16(at + 2);
        f.count = r.u32(at + 4);
        const size_t unit = typeSize(f.type);
        if (unit == 0) continue;
        const uint64_t bytes = uint64_t(unit) * f.count;
        if (bytes <= 4) {
            f.offset = at + 8;
        } else {
            const uint32_t off = r.u32(at + 8);
            // Values past the end: the file was cut short, and what it still holds is not to
            // be trusted either.
            if (!r.fits(off, bytes)) return false;
            f.offset = off;
        }
        fields.push_back(f);
    }
    const uint64_t tail = uint64_t(ifd) + 2 + uint64_t(entries) * 12;
    if (next && r.fits(tail, 4)) *next = r.u32(size_t(tail));
    return true;
}

namespace {

// A heap of a CIFF container (Canon's CRW) from `start` to `end`: its last four bytes point to
// the record table, which must sit inside the heap with every record's data before it. A file
// cut short ends in arbitrary bytes, so its table pointer or records land outside.
bool ciffHeapInside(const Reader& r, uint64_t start, uint64_t end, int depth) {
    if (depth > 8 || end < start + 6 || !r.fits(start, end - start)) return false;
    const uint64_t table = start + r.u32(size_t(end - 4));
    if (table < start || table + 2 > end - 4) return false;
    const uint16_t records = r.u16(size_t(table));
    if (table + 2 + uint64_t(records) * 10 > end - 4) return false;
    for (uint16_t i = 0; i < records; ++i) {
        const size_t at = size_t(table + 2 + uint64_t(i) * 10);
        const uint16_t type = r.u16(at);
        if (type & 0x4000) continue;  // the value sits in the record itself
        const uint64_t length = r.u32(at + 2), offset = start + r.u32(at + 6);
        if (offset + length > table) return false;
        if (((type >> 8) == 0x28 || (type >> 8) == 0x30) && !ciffHeapInside(r, offset, offset + length, depth + 1))
            return false;
    }
    return true;
}

// Fujifilm's RAF: a big-endian header naming where its preview, its raw header and its raw data
// lie (offset and length each); a cut file names places past its end, or is shorter than the
// header itself.
bool rafInside(const uint8_t* data, size_t size) {
    constexpr size_t kPointers = 84, kHeaderEnd = 108;
    if (size < kHeaderEnd) return false;
    const Reader r(data, size, true);
    for (size_t at = kPointers; at < kHeaderEnd; at += 8) {
        const uint32_t offset = r.u32(at), length = r.u32(at + 4);
        if ((offset || length) && !r.fits(offset, length)) return false;
    }
    return true;
}

// An ISO base-media file (Canon's CR3): every top-level box must end inside the file; the last
// (the image data) is the one a cut leaves short.
bool isoBoxesInside(const uint8_t* data, size_t size) {
    const Reader r(data, size, true);
    uint64_t at = 0;
    for (int boxes = 0; at < size && boxes < 4096; ++boxes) {
        if (!r.fits(at, 8)) return false;
        uint64_t length = r.u32(size_t(at));
        if (length == 1) {
            if (!r.fits(at + 8, 8)) return false;
            length = uint64_t(r.u32(size_t(at + 8))) << 32 | r.u32(size_t(at + 12));
            if (length < 16) return false;
        } else if (length == 0) {
            return true;  // runs to the end of the file
        } else if (length < 8) {
            return false;
        }
        if (!r.fits(at, length)) return false;
        at += length;
    }
    return true;
}

}  // namespace

bool imageDataInside(const uint8_t* data, size_t size) {
    if (!data || size < 8) return false;
    // The maker's name is all LibRaw asks of a RAF's start.
    static constexpr char kRaf[] = "FUJIFILM";
    if (size >= sizeof kRaf - 1 && std::memcmp(data, kRaf, sizeof kRaf - 1) == 0) return rafInside(data, size);
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0) return isoBoxesInside(data, size);
    bool big = false;
    if (data[0] == 'I' && data[1] == 'I')
        big = false;
    else if (data[0] == 'M' && data[1] == 'M')
        big = true;
    else
        return true;  // not a TIFF container: nothing to check here
    const Reader r(data, size, big);
    if (size >= 14 && std::memcmp(data + 6, "HEAPCCDR", 8) == 0) return ciffHeapInside(r, r.u32(2), size, 0);
    // Panasonic's RW2 and RAW are TIFF with their own version word.
    const uint16_t version = r.u16(2);
    if (version != 42 && version != 0x55) return true;
    constexpr uint16_t kSubIFDs = 330, kExifIFD = 34665, kPanasonicRawDataOffset = 280;
    constexpr uint16_t kOffsets[2] = {273, 324}, kCounts[2] = {279, 325};  // strips, tiles
    constexpr size_t kMaxDirectories = 64;
    std::vector<uint32_t> queue = {r.u32(4)};
    std::vector<Field> fields;
    for (size_t k = 0; k < queue.size() && k < kMaxDirectories; ++k) {
        const uint32_t at = queue[k];
        // A pointer past the end is a stray value some cameras write; a directory that starts
        // inside the file but does not end there is a cut.
        if (at == 0 || at >= size) continue;
        if (std::find(queue.begin(), queue.begin() + ptrdiff_t(k), at) != queue.begin() + ptrdiff_t(k)) continue;
        uint32_t next = 0;
        if (!readDirectory(r, at, fields, &next)) return false;
        if (next) queue.push_back(next);
        for (uint16_t tag : {kSubIFDs, kExifIFD})
            if (const Field* f = findField(fields, tag))
                for (uint32_t i = 0; i < f->count && i < kMaxDirectories; ++i) queue.push_back(unsignedAt(r, *f, i));
        for (int kind = 0; kind < 2; ++kind) {
            const Field* offsets = findField(fields, kOffsets[kind]);
            const Field* counts = findField(fields, kCounts[kind]);
            if (!offsets || !counts) continue;
            for (uint32_t i = 0; i < offsets->count && i < counts->count; ++i)
                if (!r.fits(unsignedAt(r, *offsets, i), unsignedAt(r, *counts, i))) return false;
        }
        // Panasonic names only where its raw data starts; data starting past the end is a cut.
        if (const Field* raw = version == 0x55 ? findField(fields, kPanasonicRawDataOffset) : nullptr)
            if (raw->count >= 1 && unsignedAt(r, *raw, 0) >= size) return false;
    }
    return true;
}

const Field* findField(const std::vector<Field>& fields, uint16_t tag) {
    for (const Field& f : fields)
        if (f.tag == tag) return &f;
    return nullptr;
}

double numberAt(const Reader& r, const Field& f, uint32_t i) {
    const size_t at = f.offset + size_t(i) * typeSize(f.type);
    switch (f.type) {
        case 1: case 7: return r.at(at)[0];
        case 6: return int8_t(r.at(at)[0]);
        case 3: return r.u16(at);
        case 8: return int16_t(r.u16(at));
        case 4: case 13: return r.u32(at);
        case 9: return int32_t(r.u32(at));
        case 5: {
            const uint32_t d = r.u32(at + 4);
            return d == 0 ? 0.0 : double(r.u32(at)) / d;
        }
        case 10: {
            const int32_t d = int32_t(r.u32(at + 4));
            return d == 0 ? 0.0 : double(int32_t(r.u32(at))) / d;
        }
        case 11: {
            const uint32_t bits = r.u32(at);
            float v;
            std::memcpy(&v, &bits, 4);
            return v;
        }
        case 12: {
            const uint64_t first = r.u32(at), second = r.u32(at + 4);
            const uint64_t bits = r.bigEndian() ? first << 32 | second : second << 32 | first;
            double v;
            std::memcpy(&v, &bits, 8);
            return v;
        }
        default: return 0.0;
    }
}

uint32_t unsignedAt(const Reader& r, const Field& f, uint32_t i) {
    const double v = numberAt(r, f, i);
    return v >= 0.0 && v < 4294967296.0 ? uint32_t(v) : 0;
}

std::string textOf(const Reader& r, const Field& f) {
    if (typeSize(f.type) != 1) return {};
    std::string s(reinterpret_cast<const char*>(r.at(f.offset)), f.count);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

}  // namespace dng::tiff
