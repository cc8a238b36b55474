#pragma once

// The kinds of image source behind ImageSource's factories, and what they share.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Platform/ImageIO/ImageSource.h>

namespace Exiv2 {
class ExifData;
}

namespace imageio::detail {

// A file's bytes: a path to read from, the bytes themselves, or both (a file whose bytes its
// caller has read already: opening reads the bytes, and the name still tells the kind).
struct Input {
    std::string path;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    // Bytes a source has let go of, still read while their owner holds them.
    std::weak_ptr<const std::vector<uint8_t>> spare;

    bool inMemory() const { return bytes != nullptr; }
    std::string extension() const;  // lower case, without the dot; empty without a path

    // What a source keeps for its later decodes: a file's bytes are let go, since the file can be
    // read again (a kept probe must not hold every photo of a batch in memory).
    Input kept() const { return path.empty() ? *this : Input{path, nullptr, bytes}; }
    // What a later decode reads: the bytes let go of while they are still held, else the file.
    Input now() const {
        if (bytes) return *this;
        if (auto held = spare.lock()) return Input{path, std::move(held), {}};
        return *this;
    }
};

// A source of one image whose type and properties are known once it is open; the kinds differ
// only in how they decode.
class OneImageSource : public ImageSource {
public:
    OneImageSource(Dictionary properties, std::string type)
        : properties_(std::move(properties)), type_(std::move(type)) {}

    std::string type() const override { return type_; }
    std::optional<Dictionary> copyProperties(size_t index) const override {
        if (index != 0) return std::nullopt;
        return properties_;
    }

private:
    Dictionary properties_;
    std::string type_;
};

// Exiv2 0.27 is not safe for concurrent use of its parsers: every call of this stand-in takes it.
std::mutex& exiv2Lock();

// The EXIF tags of interest as the {Exif}, {ExifAux}, {TIFF} and {DNG} dictionaries and the
// top-level orientation. Call with exiv2Lock held.
void addExifProperties(const Exiv2::ExifData& exif, Dictionary& properties);
// The other way: the {Exif} and {TIFF} tags of the properties that a written picture carries
// (not its layout or orientation), set in `exif`.
void addExifTags(const Dictionary& properties, Exiv2::ExifData& exif);
// The EXIF of a file read by exiv2 (formats it knows), added to the properties; false when
// exiv2 reads nothing.
bool addFileExifProperties(const Input& input, Dictionary& properties);

bool looksLikeHeif(const uint8_t* head, size_t size);
bool isRawExtension(const std::string& extension);

std::shared_ptr<ImageSource> openHeif(const Input& input);
std::shared_ptr<ImageSource> openRaw(const Input& input);
std::shared_ptr<ImageSource> openMagick(const Input& input);
// The EXIF tags alone, for a file whose pixels no decoder here takes; null without tags.
std::shared_ptr<ImageSource> openTagsOnly(const Input& input);

}  // namespace imageio::detail
