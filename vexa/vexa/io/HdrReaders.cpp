/*
 * Decodes OpenEXR and Radiance files to linear float images, tells their size from the header
 * alone, and turns images upright. kindOf looks at the first bytes to pick the format, and the
 * work then goes to the OpenEXR library or to the radiance functions. The two readers log each
 * failure they return with the path and assign `out` only as their last step, so a failed read
 * leaves the caller's image as it was. The size query goes through the same signature and header
 * checks but decodes no pixels.
 */
#include <vexa/io/HdrReaders.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfVersion.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/io/FileProbe.h>
#include <vexa/io/PixelBudget.h>
#include <vexa/io/RadianceReader.h>
#include <vexa/utils/Files/FileUtils.h>
#include <Platform/Files/InputFile.h>

namespace vexa {

namespace {

// A Radiance file is read into memory whole, so readRadiance refuses a larger one before it
// allocates; exactly 2^31 bytes still pass.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;
constexpr int kExrRowsPerRead = 256;  // the tallest compressed block (DWAB) of the format
// The pixels buffered per OpenEXR read, 4194304 in all: a data width up to 16384 allows the full
// 256 rows, a width of 20000 allows 209, and a wider window still gets at least one row.
constexpr int64_t kExrReadPixels = int64_t(1) << 22;

// Reads at most `limit` bytes from the start of the file; false when not even that many that
// the file holds could be read.
bool readPrefix(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read the file size";
        return false;
    }
    // A file shorter than the limit is wanted whole, so being short is no error, and the buffer is
    // sized by the file and not by the limit.
    const uint64_t want = std::min(size, limit);
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    bytes.resize(size_t(want));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(want));
    // Fewer bytes than the size promised, as when the file shrinks after it was measured, is a
    // failure and not a shorter result.
    if (uint64_t(in.gcount()) != want) {
        error = "the file could not be read to its end";
        return false;
    }
    return true;
}

// A file that cannot be opened or holds fewer than four bytes fails the read and counts as no
// match.
bool hasExrMagic(const std::string& path) {
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && Imf::isImfMagic(magic);
}

// Walks the first header's attributes (name, type, size, value): an attribute that claims more
// bytes than the file holds is refused here, before OpenEXR allocates what it claims.
bool exrHeaderFitsTheFile(const std::string& path, std::string& error) {
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary);
    if (ec || !in) {
        error = "cannot read the file";
        return false;
    }
    in.seekg(8);  // magic and version
    // Each round reads one attribute and skips its value. A read that fails leaves the loop for
    // the "no end" error, and the cap bounds the walk through a file made of countless tiny
    // attributes.
    for (int attributes = 0; attributes < 100000; ++attributes) {
        std::string name, type;
        if (!std::getline(in, name, '\0')) break;
        if (name.empty()) return true;  // the header's end
        if (!std::getline(in, type, '\0')) break;
        int32_t size = 0;
        if (!in.read(reinterpret_cast<char*>(&size), 4)) break;
        const uint64_t at = uint64_t(in.tellg());
        // The sign is tested first: -1 cast to uint64_t would wrap the sum to at - 1 and pass. A
        // value starting at byte 100 that claims 1000 bytes of a 500-byte file gives 1100 > 500
        // and is refused; one that ends exactly at the file's end passes.
        if (size < 0 || at + uint64_t(size) > fileSize) {
            error = "header attribute \"" + name.substr(0, 64) + "\" runs past the end of the file";
            return false;
        }
        in.seekg(std::streamoff(size), std::ios::cur);
    }
    error = "the header has no end";
    return false;
}

enum class Kind { Other, OpenExr, Radiance };

// The file's own signature decides, whatever its name says; the name only where the content
// has none we know (a missing or unreadable file: the reader then reports why).
Kind kindOf(const std::string& path) {
    char magic[10] = {};
    std::streamsize got = 0;
    // Bytes that a probe already holds spare an opening; asking for them does not make the probe
    // read the file.
    if (const auto held = heldBytesOf(path)) {
        got = std::streamsize(std::min(held->size(), sizeof magic));
        std::copy_n(held->begin(), got, magic);
    } else {
        std::ifstream in;
        files::openRegularFile(in, path, std::ios::binary);
        in.read(magic, sizeof magic);
        got = in.gcount();
    }
    if (got >= 4 && Imf::isImfMagic(magic)) return Kind::OpenExr;
    // The view covers only the bytes really read, so a file cut off inside the signature cannot
    // match.
    const std::string_view head(magic, size_t(got));
    if (head.substr(0, 10) == "#?RADIANCE" || head.substr(0, 6) == "#?RGBE") return Kind::Radiance;
    // From four bytes on the name no longer counts: a PNG named a.hdr is Other, while an empty
    // a.hdr is Radiance.
    if (got < 4) {
        const std::string ext = getFileExtension(path);
        if (ext == "exr") return Kind::OpenExr;
        if (ext == "hdr") return Kind::Radiance;
    }
    return Kind::Other;
}

// One of R, G, B or Y is enough; a layer with nothing but alpha has no colour.
bool hasColour(const Imf::RgbaInputFile& file) { return file.channels() & (Imf::WRITE_RGB | Imf::WRITE_Y); }

// The unnamed layer when it has colour, else the first named layer that has ("Layer 1.R").
std::unique_ptr<Imf::RgbaInputFile> colourLayer(const std::string& path) {
    auto file = std::make_unique<Imf::RgbaInputFile>(path.c_str());
    if (hasColour(*file)) return file;
    // The set is sorted, so the first layer is the first by name and not by its place in the file.
    // A layer is chosen in the constructor, hence a new open for each one tried.
    std::set<std::string> layers;
    file->header().channels().layers(layers);
    for (const std::string& layer : layers) {
        auto named = std::make_unique<Imf::RgbaInputFile>(path.c_str(), layer);
        if (hasColour(*named)) return named;
    }
    return nullptr;
}

// Non-finite halves would poison every filter after them.
float finite(float v) {
    // NaN needs its own test because std::clamp would return it unchanged: its comparisons with
    // NaN are all false. Infinity does not, as it is clamped to 65504, the largest finite half.
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -65504.0f, 65504.0f);
}

ImageReaderErrorCode radianceCode(radiance::Failure f) {
    switch (f) {
        case radiance::Failure::None: return NoError;
        case radiance::Failure::NotRadiance: return UnsupportedFile;
        case radiance::Failure::BadSize: return InvalidSize;
        case radiance::Failure::BadData: break;
    }
    return ReadFailed;
}

}  // namespace

bool readsHighDynamicRangeDirectly(const std::string& path) {
    const std::string ext = getFileExtension(path);
    // For "exr" and "hdr" the name settles it and the file is not opened, so a PNG named a.hdr
    // answers true as well and is left to the reader to judge.
    return ext == "exr" || ext == "hdr" || kindOf(path) != Kind::Other;
}

ImageReaderErrorCode readRadiance(const std::string& path, ImageDataPtr& out) {
    std::vector<uint8_t> bytes;
    std::string error;
    std::error_code ec;
    // On failure file_size returns the largest value of its type, which is above the limit; !ec
    // keeps that from being reported as a file too large, and readPrefix then gives the reason.
    // The call has to stay left of !ec, since it sets ec.
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes && !ec) {
        writeDiagnosticf(std::source_location::current(), "%s: file too large", path.c_str());
        return InvalidSize;
    }
    if (!readPrefix(path, kMaxFileBytes, bytes, error)) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), error.c_str());
        return ReadFailed;
    }
    radiance::Picture picture;
    const uint64_t budget = std::min<uint64_t>(radiance::kMaxPixels, pixelBudget());
    if (const radiance::Failure f = radiance::decode(bytes.data(), bytes.size(), picture, error, budget);
        f != radiance::Failure::None) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), error.c_str());
        return radianceCode(f);
    }
    bytes = {};
    auto image = std::make_shared<ImageData>(Size(picture.width, picture.height), ImageDataColorProfileType_LinearSRGB);
    // The decoder's flat run of components is laid over the pixels from the first r on. This
    // relies on PixelRGB<float> being r, g, b without padding and on rows that follow each other
    // without gaps.
    std::copy_n(picture.rgb.data(), picture.rgb.size(), &image->data()->r);
    out = std::move(image);
    return NoError;
}

ImageReaderErrorCode readOpenExr(const std::string& path, ImageDataPtr& out) {
    // Both checks come before colourLayer hands the file to OpenEXR. The signature goes first
    // because the header walk skips those bytes without looking at them.
    if (!hasExrMagic(path)) {
        writeDiagnosticf(std::source_location::current(), "%s: not an OpenEXR file", path.c_str());
        return UnsupportedFile;
    }
    if (std::string error; !exrHeaderFitsTheFile(path, error)) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), error.c_str());
        return ReadFailed;
    }
    try {
        std::unique_ptr<Imf::RgbaInputFile> opened = colourLayer(path);
        if (!opened) {
            writeDiagnosticf(std::source_location::current(), "%s: no R, G, B or Y channel", path.c_str());
            return UnsupportedFile;
        }
        Imf::RgbaInputFile& file = *opened;
        // Both corners of a window belong to it, hence the + 1: x from -10 to 1909 is 1920 pixels.
        // The subtraction is done in 64 bits because corners at the ends of the int range would
        // overflow it.
        const Imath::Box2i display = file.displayWindow(), data = file.dataWindow();
        const int64_t width = int64_t(display.max.x) - display.min.x + 1;
        const int64_t height = int64_t(display.max.y) - display.min.y + 1;
        const int64_t dataWidth = int64_t(data.max.x) - data.min.x + 1;
        // The sides are bounded before they are multiplied, and dataWidth must be positive because
        // it divides kExrReadPixels below.
        if (width <= 0 || height <= 0 || width > radiance::kMaxSide || height > radiance::kMaxSide ||
            uint64_t(width) * uint64_t(height) > radiance::kMaxPixels || dataWidth <= 0 ||
            dataWidth > radiance::kMaxSide) {
            writeDiagnosticf(std::source_location::current(), "%s: bad image dimensions %lldx%lld (data width %lld)",
                             path.c_str(), (long long)width, (long long)height, (long long)dataWidth);
            return InvalidSize;
        }
        // The display window is the picture and is allocated whole: a few bytes of header may
        // claim any size, so it answers to the pixel budget before anything is allocated.
        if (!withinPixelBudget(width, height)) {
            writeDiagnosticf(std::source_location::current(), "%s: %lldx%lld pixels exceed the budget of %llu",
                             path.c_str(), (long long)width, (long long)height, (unsigned long long)pixelBudget());
            return InvalidSize;
        }
        // Black from the start, since the loop below writes only where the two windows overlap.
        // With no overlap the black picture is the result, and still NoError.
        auto image = std::make_shared<ImageData>(Size(int(width), int(height)), PixelRGB<float>{0, 0, 0},
                                                 ImageDataColorProfileType_LinearSRGB);
        // Only the part of the data window inside the display window is read.
        const int x0 = std::max(display.min.x, data.min.x), x1 = std::min(display.max.x, data.max.x);
        const int y0 = std::max(display.min.y, data.min.y), y1 = std::min(display.max.y, data.max.y);
        if (x0 <= x1 && y0 <= y1) {
            // The buffer spans the whole data width, which the header may make very wide while
            // the display window stays small: fewer rows per read keep it bounded.
            const int rowsPerRead = int(std::clamp<int64_t>(kExrReadPixels / dataWidth, 1,
                                                            std::min(kExrRowsPerRead, y1 - y0 + 1)));
            // Rows are as wide as the data window even when few columns are wanted, because the
            // library fills every column of it.
            std::vector<Imf::Rgba> rows(size_t(dataWidth) * size_t(rowsPerRead));
            for (int y = y0; y <= y1; y += rowsPerRead) {
                const int last = std::min(y1, y + rowsPerRead - 1);
                // The library addresses pixels by their window coordinates from this base.
                file.setFrameBuffer(rows.data() - ptrdiff_t(data.min.x) - ptrdiff_t(y) * ptrdiff_t(dataWidth), 1,
                                    size_t(dataWidth));
                file.readPixels(y, last);
                for (int yy = y; yy <= last; ++yy) {
                    // Window coordinates become buffer and image positions here. With data x from
                    // -5 and display x from 0, x0 is 0: the source starts at column 5 of the
                    // buffer row and the target at column 0. Alpha is dropped.
                    const Imf::Rgba* src = &rows[size_t(yy - y) * size_t(dataWidth) + size_t(x0 - data.min.x)];
                    PixelRGB<float>* dst = image->row(yy - display.min.y) + (x0 - display.min.x);
                    for (int x = x0; x <= x1; ++x, ++src, ++dst)
                        *dst = {finite(float(src->r)), finite(float(src->g)), finite(float(src->b))};
                }
            }
        }
        out = std::move(image);
        return NoError;
    } catch (const std::exception& e) {
        // OpenEXR reports damaged or truncated data by throwing; the half-filled image is dropped
        // with the scope.
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
        return ReadFailed;
    }
}

ImageReaderErrorCode readHighDynamicRange(const std::string& path, ImageDataPtr& out) {
    return kindOf(path) == Kind::OpenExr ? readOpenExr(path, out) : readRadiance(path, out);
}

Size highDynamicRangeSize(const std::string& path) {
    if (kindOf(path) == Kind::OpenExr) {
        // kindOf may have gone by the name alone, for a file under four bytes, so the signature is
        // asked for again.
        if (std::string error; !hasExrMagic(path) || !exrHeaderFitsTheFile(path, error)) return {};
        try {
            const Imath::Box2i display = Imf::RgbaInputFile(path.c_str()).displayWindow();
            // Only the sides are tested here; the pixel count and the budget are left to
            // readOpenExr.
            const int64_t w = int64_t(display.max.x) - display.min.x + 1, h = int64_t(display.max.y) - display.min.y + 1;
            if (w <= 0 || h <= 0 || w > radiance::kMaxSide || h > radiance::kMaxSide) return {};
            return {int(w), int(h)};
        } catch (const std::exception& e) {
            writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
            return {};
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    radiance::Header header;
    // The prefix is enough for the header, so a large picture is not read whole just to learn its
    // size.
    if (!readPrefix(path, radiance::kMaxHeaderBytes + 256, bytes, error) ||
        radiance::readHeader(bytes.data(), bytes.size(), header, error) != radiance::Failure::None) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), error.c_str());
        return {};
    }
    return {header.width, header.height};
}

namespace {

template <typename T>
std::shared_ptr<_ImageData<T>> oriented(const _ImageData<T>& image, int orientation) {
    const int w = image.width(), h = image.height();
    const bool swap = orientation >= 5 && orientation <= 8;
    // Orientations 5 to 8 exchange the axes, so the result is h wide and w high.
    auto out = std::make_shared<_ImageData<T>>(swap ? Size(h, w) : Size(w, h), image.colorProfileType());
    for (int y = 0; y < h; ++y) {
        const T* src = image.row(y);
        for (int x = 0; x < w; ++x) {
            // (x, y) is the source pixel and (dx, dy) its place in the result. For orientation 6 a
            // 4x3 image becomes 3x4: (0, 0) goes to (2, 0), the top right, and (3, 2) to (0, 3),
            // the bottom left. Each case maps the pixels one to one, so no place in the result
            // stays unwritten.
            int dx = x, dy = y;
            switch (orientation) {
                case 2: dx = w - 1 - x; break;
                case 3: dx = w - 1 - x, dy = h - 1 - y; break;
                case 4: dy = h - 1 - y; break;
                case 5: dx = y, dy = x; break;
                case 6: dx = h - 1 - y, dy = x; break;
                case 7: dx = h - 1 - y, dy = w - 1 - x; break;
                case 8: dx = y, dy = w - 1 - x; break;
                default: break;
            }
            out->at(dx, dy) = src[x];
        }
    }
    return out;
}

}  // namespace

ImageDataPtr orientedCopy(const ImageData& image, int orientation) { return oriented(image, orientation); }

std::shared_ptr<_ImageData<PixelRGB_8>> orientedCopy(const _ImageData<PixelRGB_8>& image, int orientation) {
    return oriented(image, orientation);
}

}  // namespace vexa
