#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/ImageSource.h>
#include <vexa/core/Geometry.h>

namespace Exiv2 {
class ExifData;
}

namespace vexa {

class ImageMetadata;

// What a photo is: its image source (type, image 0's properties, how complete it is), its
// camera record and EXIF tags, whether it is a camera raw and its upright pixel size. Every
// road that asks (the merge dialog's checks and cells, the batch's thumbnails and sizes, the
// automatic road, File > Open) asks the probe of the file, and each answer is read from the
// file once and kept for as long as the file stays the same version: a file rewritten under
// its name (another inode, size or change time) gets a new probe. The answers are those of the
// readers behind them, unchanged; only the repeated openings are gone. The readers that answer
// the first question (the image source, exiv2, LibRaw's identification, the DNG parser and
// ImageMagick's ping) read the probe's bytes, so one question is one opening of the file.
class FileProbe {
public:
    // The kept probe of the file as it is now, made when the file is new here or changed. A path
    // that cannot be looked at gets a probe of its own that is not kept.
    static std::shared_ptr<FileProbe> of(const std::string& path);

    const std::string& path() const { return path_; }

    // The whole file, read once through the checked road for outside files (a regular file,
    // never a FIFO or a device); null when it cannot be read that way or holds more than
    // kMaxBytes, and the readers then read the path themselves. The last few files' bytes are
    // kept (kKeptBytes in all); a probe whose bytes were let go reads the file again.
    std::shared_ptr<const std::vector<uint8_t>> bytes();
    // The bytes when they are in hand already, without reading the file: for a reader that
    // needs only a few of them and would rather open the file than read it whole.
    std::shared_ptr<const std::vector<uint8_t>> heldBytes();
    // The file is about to be decoded, which reads it anyway: its bytes are let go of and not read
    // again, and what is still to be answered is read from the file.
    void forgoBytes();
    static constexpr size_t kMaxBytes = 262144000;  // what LibRaw reads whole itself
    static constexpr size_t kKeptBytes = size_t(128) << 20;

    // ImageSource::createWithPath's source, shared: null when the file cannot be opened.
    std::shared_ptr<imageio::ImageSource> source();
    // The source's properties of image 0; empty without a source or a readable image.
    std::optional<imageio::Dictionary> properties();

    // The answers of the library's readers, each read the first time it is asked by the reader
    // that asks it (so its messages stay its own) and kept.
    // The camera record with the full tag set, a copy the caller may change.
    std::shared_ptr<ImageMetadata> metadata(const std::function<std::shared_ptr<ImageMetadata>()>& read);
    std::shared_ptr<const Exiv2::ExifData> exif(const std::function<std::shared_ptr<const Exiv2::ExifData>()>& read);
    // Whether the content makes it a camera raw, where the extension alone does not decide.
    bool rawByContent(const std::function<bool()>& read);
    // The upright pixel size.
    Size imageSize(const std::function<Size()>& read);

    // ImageMagick's ping of the file (no pixels): its size and orientation as stored, or its
    // error; its warnings are logged once.
    struct Ping {
        bool ok = false;
        std::string error;
        int width = 0, height = 0, orientation = 0;
    };
    const Ping& ping();

    // How many probes have been made in this process: each reads its file anew.
    static uint64_t made();
    // How many times a probe has read a file's bytes in this process.
    static uint64_t bytesRead();
    // Forgets every kept probe (a test's fresh start).
    static void forgetAll();

    explicit FileProbe(std::string path) : path_(std::move(path)) {}

private:
    std::string path_;
    std::mutex bytesLock_;
    std::weak_ptr<const std::vector<uint8_t>> bytes_;
    bool readsThePath_ = false;
    std::once_flag sourceOnce_, metadataOnce_, exifOnce_, rawOnce_, sizeOnce_, pingOnce_;
    std::shared_ptr<imageio::ImageSource> source_;
    std::shared_ptr<const ImageMetadata> metadata_;
    std::shared_ptr<const Exiv2::ExifData> exif_;
    bool raw_ = false;
    Size size_;
    Ping ping_;
};

// The path's probe's bytes when they are in hand already (FileProbe::heldBytes): all the HDR and
// thumbnail readers ask of the probe, so they build without it (a fuzz target answers null and
// they read the file).
std::shared_ptr<const std::vector<uint8_t>> heldBytesOf(const std::string& path);

}  // namespace vexa
