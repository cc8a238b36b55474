#include <cassert>  // ahead of Magick++, which would otherwise declare assert inside its namespace
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include <Magick++.h>

#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/MagickCacheBudget.h>
#include <Platform/ImageIO/PngChunks.h>
#include <Platform/ImageIO/SourceKinds.h>
#include <Platform/Files/InputFile.h>

namespace imageio {

namespace detail {

namespace {

void initializeMagickOnce() {
    // The library normally sets ImageMagick up first, with its configuration; this is for
    // callers that come straight here.
    static std::once_flag once;
    std::call_once(once, [] {
        if (MagickCore::IsMagickCoreInstantiated() == MagickCore::MagickFalse) Magick::InitializeMagick(nullptr);
    });
}

std::string typeOfFormat(const std::string& format) {
    static const std::map<std::string, std::string> types{
        {"JPEG", "public.jpeg"},          {"JPG", "public.jpeg"},        {"PNG", "public.png"},
        {"TIFF", "public.tiff"},          {"TIF", "public.tiff"},        {"GIF", "com.compuserve.gif"},
        {"BMP", "com.microsoft.bmp"},     {"WEBP", "org.webmproject.webp"}, {"EXR", "com.ilm.openexr-image"},
        {"HDR", "public.radiance"},       {"HEIC", "public.heic"},       {"JP2", "public.jpeg-2000"},
        {"PSD", "com.adobe.photoshop-image"}, {"TGA", "com.truevision.tga-image"}, {"PPM", "public.pbm"},
        {"PGM", "public.pbm"},            {"PBM", "public.pbm"},         {"ICO", "com.microsoft.ico"}};
    auto it = types.find(format);
    return it == types.end() ? "public.image" : it->second;
}

// The TIFF code of the file's compression, so that a picture written back keeps it; 0 for one
// the writer would not make anyway.
int tiffCompressionCode(MagickCore::CompressionType compression) {
    switch (compression) {
        case MagickCore::NoCompression: return 1;
        case MagickCore::LZWCompression: return 5;
        case MagickCore::ZipCompression: return 8;
        default: return 0;
    }
}

bool readInto(Magick::Image& image, const Input& input, bool pingOnly) {
    if (!(input.inMemory() ? pngChunkPastEnd(*input.bytes) : pngFileChunkPastEnd(input.path)).empty()) return false;
    try {
        // The bytes of a named file are told by their name as the file would be, but for a raw
        // name, which would send ImageMagick to its raw delegate: those go by content.
        if (input.inMemory() && !input.path.empty() && !isRawExtension(input.extension())) image.fileName(input.path);
        if (pingOnly) {
            if (input.inMemory())
                image.ping(Magick::Blob(input.bytes->data(), input.bytes->size()));
            else
                image.ping(input.path);
        } else {
            if (input.inMemory())
                image.read(Magick::Blob(input.bytes->data(), input.bytes->size()));
            else
                image.read(input.path);
        }
    } catch (const Magick::Warning&) {
        // A warning leaves a usable image.
    } catch (const std::exception&) {
        return false;
    }
    return image.isValid() && image.columns() > 0 && image.rows() > 0;
}

bool isCmyk(const Magick::Image& image) { return image.colorSpace() == MagickCore::CMYKColorspace; }
bool isLab(const Magick::Image& image) { return image.colorSpace() == MagickCore::LabColorspace; }

// The last bytes of the input, at most `n`.
std::vector<uint8_t> tail(const Input& input, size_t n) {
    if (input.inMemory()) {
        const size_t size = input.bytes->size();
        return {input.bytes->begin() + long(size - std::min(n, size)), input.bytes->end()};
    }
    std::ifstream f;
    files::openRegularFile(f, input.path, std::ios::binary | std::ios::ate);
    if (!f) return {};
    const std::streamoff size = f.tellg();
    const std::streamoff start = size > std::streamoff(n) ? size - std::streamoff(n) : 0;
    f.seekg(start);
    std::vector<uint8_t> bytes(size_t(size - start));
    f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(std::max<std::streamsize>(0, f.gcount())));
    return bytes;
}

bool contains(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> pattern) {
    return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
}

// ImageMagick reads a cut-off JPEG or PNG with a warning only; their end markers tell. Entropy-
// coded JPEG data never holds FF D9 (an FF there is stuffed), and writers pad little after it.
ImageSource::Status statusOf(const Input& input, const std::string& type) {
    constexpr size_t kTrailer = 4096;
    if (type == "public.jpeg") return contains(tail(input, kTrailer), {0xFF, 0xD9}) ? ImageSource::Status::Complete : ImageSource::Status::Incomplete;
    if (type == "public.png") return contains(tail(input, kTrailer), {'I', 'E', 'N', 'D'}) ? ImageSource::Status::Complete : ImageSource::Status::Incomplete;
    return ImageSource::Status::Complete;
}

bool isGray(const Magick::Image& image) {
    const MagickCore::ImageType t = image.type();
    return t == MagickCore::GrayscaleType || t == MagickCore::GrayscaleMatteType || t == MagickCore::BilevelType;
}

class MagickSource final : public OneImageSource {
public:
    MagickSource(Input input, Dictionary properties, std::string type, bool whiteIsZero)
        : OneImageSource(std::move(properties), std::move(type)), input_(std::move(input)), whiteIsZero_(whiteIsZero) {}

    // The status told from bytes in hand, before they are let go.
    void knowStatus(Status status) {
        std::call_once(statusOnce_, [&] { status_ = status; });
    }

    ImageRef createImage(size_t index) const override {
        if (index != 0) return nullptr;
        std::lock_guard budget(magickCacheBudget());
        Magick::Image image;
        if (!readInto(image, input_.now(), false)) return nullptr;
        try {
            auto out = std::make_shared<Image>();
            const bool cmyk = isCmyk(image);
            const bool gray = !cmyk && isGray(image);
            const bool alpha = image.matte();
            std::string map = cmyk ? "CMYK" : gray ? "I" : "RGB";
            if (alpha) map += "A";
            const bool deep = image.depth() > 8;
            out->width = image.columns();
            out->height = image.rows();
            out->bitsPerComponent = deep ? 16 : 8;
            out->bitsPerPixel = out->bitsPerComponent * map.size();
            out->bytesPerRow = out->bitsPerPixel / 8 * out->width;
            out->colorModel = cmyk ? ColorModel::CMYK : gray ? ColorModel::Monochrome : ColorModel::RGB;
            out->alphaInfo = alpha ? AlphaInfo::Last : AlphaInfo::None;
            // ImageMagick shows a white-is-zero picture the right way round; the platform hands
            // out the samples as stored and leaves the inversion to its caller.
            if (whiteIsZero_) image.negate(false);
            out->pixels.resize(out->bytesPerRow * out->height);
            image.write(0, 0, out->width, out->height, map, deep ? MagickCore::ShortPixel : MagickCore::CharPixel,
                        out->pixels.data());
            const Magick::Blob icc = image.iccColorProfile();
            if (icc.length() > 0) {
                const auto* p = static_cast<const uint8_t*>(icc.data());
                out->iccProfile.assign(p, p + icc.length());
            }
            return out;
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // A JPEG's source exists only once ImageMagick has read its header and frame (openMagick),
    // and every baseline or progressive frame decodes: the pixels of a 36-MP bracket would take
    // a second and 300 MB for that yes. A TIFF may name a compression nothing here decodes, so
    // the other formats still decode to answer.
    bool canCreateImage(size_t index) const override {
        if (index == 0 && type() == "public.jpeg") return true;
        return ImageSource::canCreateImage(index);
    }

    Status status() const override {
        std::call_once(statusOnce_, [this] { status_ = statusOf(input_, type()); });
        return status_;
    }

private:
    Input input_;
    bool whiteIsZero_;
    mutable std::once_flag statusOnce_;
    mutable Status status_ = Status::Complete;
};

}  // namespace

std::shared_ptr<ImageSource> openMagick(const Input& given) {
    initializeMagickOnce();
    // ImageMagick goes by a raw extension to its raw delegate; the platform goes by content, so
    // a raster file under such a name is read as what it is.
    Input input = given;
    if (!input.inMemory() && isRawExtension(input.extension())) {
        std::ifstream f;
        files::openRegularFile(f, input.path, std::ios::binary);
        auto bytes = std::make_shared<std::vector<uint8_t>>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!f.good() && !f.eof()) return nullptr;
        input.bytes = std::move(bytes);
    }
    Dictionary properties;
    std::string type;
    int tiffCompression = 0;
    {
        std::lock_guard budget(magickCacheBudget());
        Magick::Image image;
        if (!readInto(image, input, true)) return nullptr;
        try {
            properties.set(key::PixelWidth, int(image.columns()));
            properties.set(key::PixelHeight, int(image.rows()));
            properties.set(key::Depth, int(image.depth()));
            const bool cmyk = isCmyk(image);
            properties.set(key::ColorModel, cmyk ? "CMYK" : isLab(image) ? "Lab" : isGray(image) ? "Gray" : "RGB");
            if (image.matte()) properties.set(key::HasAlpha, 1);
            const int orientation = int(image.orientation());
            if (orientation >= 1 && orientation <= 8) properties.set(key::Orientation, orientation);
            type = typeOfFormat(image.magick());
            const Magick::Blob icc = image.iccColorProfile();
            if (icc.length() > 0) {
                const auto* p = static_cast<const uint8_t*>(icc.data());
                const std::string name = profileDescription(std::vector<uint8_t>(p, p + icc.length()));
                if (!name.empty()) properties.set(key::ProfileName, name);
            }
            if (type == "public.tiff") tiffCompression = tiffCompressionCode(image.compressType());
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    addFileExifProperties(input, properties);
    // A camera's picture tagged sRGB in its EXIF alone is sRGB as surely as one with the profile.
    const Dictionary* exif = properties.dictionary(key::ExifDictionary);
    if (!properties.contains(key::ProfileName) && exif && exif->contains(key::ExifColorSpace) &&
        int64_t(exif->number(key::ExifColorSpace)) == 1)
        properties.set(key::ProfileName, kSRGBProfileName);
    if (tiffCompression > 0) {
        if (!properties.dictionary(key::TIFFDictionary)) properties.set(key::TIFFDictionary, Dictionary());
        properties.dictionary(key::TIFFDictionary)->set(key::TIFFCompression, tiffCompression);
    }
    bool whiteIsZero = false;
    if (const Dictionary* tiff = properties.dictionary(key::TIFFDictionary))
        if (const Value* p = tiff->find(key::TIFFPhotometricInterpretation)) whiteIsZero = p->integer() == 0;
    // A raw name keeps its bytes: read again by name, it would go to ImageMagick's raw delegate.
    const bool letGo = input.inMemory() && !input.path.empty() && !isRawExtension(input.extension());
    const ImageSource::Status status = letGo ? statusOf(input, type) : ImageSource::Status::Complete;
    auto source = std::make_shared<MagickSource>(letGo ? input.kept() : input, std::move(properties), std::move(type),
                                                 whiteIsZero);
    if (letGo) source->knowStatus(status);
    return source;
}

}  // namespace detail

}  // namespace imageio
