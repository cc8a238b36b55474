#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dng::tiff {

// Bytes of one TIFF field type; 0 for a type this reader does not know.
size_t typeSize(uint16_t type);

// Reads numbers of either byte order from a buffer it does not own. Every access is meant to be
// preceded by `fits`.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, bool bigEndian) : data_(data), size_(size), big_(bigEndian) {}

    bool fits(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    uint16_t u16(size_t at) const {
        return big_ ? uint16_t(data_[at] << 8 | data_[at + 1]) : uint16_t(data_[at] | data_[at + 1] << 8);
    }
    uint32_t u32(size_t at) const {
        return big_ ? uint32_t(data_[at]) << 24 | uint32_t(data_[at + 1]) << 16 | uint32_t(data_[at + 2]) << 8 | data_[at + 3]
                    : uint32_t(data_[at + 3]) << 24 | uint32_t(data_[at + 2]) << 16 | uint32_t(data_[at + 1]) << 8 | data_[at];
    }
    const uint8_t* at(size_t offset) const { return data_ + offset; }
    bool bigEndian() const { return big_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    bool big_;
};

struct Field {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    size_t offset = 0;  // of the values, checked to lie inside the data
};

// The fields of the directory at `ifd` (fields of a type this reader does not know are
// skipped), and the offset of the next directory (0 when none). False when the directory or
// the values of one of its fields do not fit: a file cut short.
bool readDirectory(const Reader& r, uint32_t ifd, std::vector<Field>& fields, uint32_t* next = nullptr);
// For a TIFF container (a DNG and most camera raws): whether every directory reached from the
// header (the chain, sub-directories and the EXIF directory) and every strip and tile they
// name lie inside the data (Panasonic's RW2 included); for Canon's CIFF container, every heap
// and record; for Fujifilm's RAF, the preview and raw data its header names; for an ISO
// base-media container (Canon's CR3), every top-level box. False for a file cut short; true for
// data that is none of these.
bool imageDataInside(const uint8_t* data, size_t size);
const Field* findField(const std::vector<Field>& fields, uint16_t tag);

// One value of a numeric field as double; 0 for a type that is not numeric.
double numberAt(const Reader& r, const Field& f, uint32_t i);
// A numeric field as an unsigned count or code; 0 for values that are no such number.
uint32_t unsignedAt(const Reader& r, const Field& f, uint32_t i);
std::string textOf(const Reader& r, const Field& f);

}  // namespace dng::tiff
