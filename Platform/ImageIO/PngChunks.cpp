/*
 * Looks for an ancillary PNG chunk whose declared length runs past the end of the data and
 * describes it in a message. Both entry points check the signature, then give the same walk a
 * callback that fetches eight header bytes, from memory or from the file. An empty answer means
 * nothing to report, which includes a file that cannot be opened or read.
 */
#include <Platform/ImageIO/PngChunks.h>
#include <Platform/Files/InputFile.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace imageio {

namespace {

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t bigEndian(const uint8_t* p) {
    // Each byte is widened before its shift, so that a top byte of 0x80 or more does not run into
    // the sign bit of an int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Walks the chunk headers through `header(offset, 8 bytes out)`, which says false past the end.
template <typename ReadHeader>
std::string walk(uint64_t total, ReadHeader&& header) {
    uint64_t at = kSignature.size();
    uint8_t h[8];
    // The size test comes first: the callback for bytes in memory copies eight bytes without a
    // check of its own.
    while (at + 8 <= total && header(at, h)) {
        const uint64_t length = bigEndian(h);
        const char type[5] = {char(h[4]), char(h[5]), char(h[6]), char(h[7]), 0};
        if (std::memcmp(type, "IEND", 4) == 0) return {};
        // Bit 5 of the first letter marks an ancillary chunk, the kind libpng reads into a buffer.
        const bool ancillary = (h[4] & 0x20) != 0;
        // The 12 bytes are length, type and checksum, which the declared length leaves out. With
        // 100 bytes in all and a chunk at 33, a length of 55 ends exactly at 100 and passes, while
        // 56 does not. The sum is in 64 bits, so a 32-bit length cannot wrap it.
        if (at + 12 + length > total) {
            if (!ancillary) return {};
            char why[160];
            std::snprintf(why, sizeof why, "the PNG's %s chunk at byte %llu declares %llu bytes, past the end of its %llu",
                          type, (unsigned long long)at, (unsigned long long)length, (unsigned long long)total);
            return why;
        }
        at += 12 + length;
    }
    return {};
}

}  // namespace

std::string pngChunkPastEnd(std::span<const uint8_t> bytes) {
    if (bytes.size() < kSignature.size() || std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) != 0)
        return {};
    return walk(bytes.size(), [&](uint64_t at, uint8_t* out) {
        std::memcpy(out, bytes.data() + at, 8);
        return true;
    });
}

std::string pngFileChunkPastEnd(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(files::openRegularFileStream(path), std::fclose);
    if (!f) return {};
    uint8_t signature[8];
    if (std::fread(signature, 1, 8, f.get()) != 8 || std::memcmp(signature, kSignature.data(), 8) != 0) return {};
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return {};
    const long end = std::ftell(f.get());
    if (end < 0) return {};
    return walk(uint64_t(end), [&](uint64_t at, uint8_t* out) {
        return std::fseek(f.get(), long(at), SEEK_SET) == 0 && std::fread(out, 1, 8, f.get()) == 8;
    });
}

}  // namespace imageio
