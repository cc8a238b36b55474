#include <algorithm>
#include <cctype>
#include <cmath>

#include <exiv2/exiv2.hpp>

#include <Platform/ImageIO/SourceKinds.h>

namespace imageio::detail {

namespace {

// Rationals as numerator / denominator; a zero denominator reads as absent.
bool numberOf(const Exiv2::Value& value, long index, double& out) {
    if (value.count() <= index) return false;
    const Exiv2::TypeId t = value.typeId();
    if (t == Exiv2::unsignedRational || t == Exiv2::signedRational) {
        const Exiv2::Rational r = value.toRational(index);
        if (r.second == 0) return false;
        out = double(r.first) / double(r.second);
        return true;
    }
    const float f = value.toFloat(index);
    if (!std::isfinite(f)) return false;
    out = f;
    return true;
}

const Exiv2::Exifdatum* datum(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

void putNumber(const Exiv2::ExifData& exif, const char* exifKey, Dictionary& into, const char* key) {
    double v = 0;
    if (const Exiv2::Exifdatum* d = datum(exif, exifKey); d && numberOf(d->value(), 0, v)) into.set(key, v);
}

void putNumbers(const Exiv2::ExifData& exif, const char* exifKey, Dictionary& into, const char* key) {
    const Exiv2::Exifdatum* d = datum(exif, exifKey);
    if (!d) return;
    Value::Array values;
    for (long i = 0; i < long(d->count()); ++i) {
        double v = 0;
        if (numberOf(d->value(), i, v)) values.emplace_back(v);
    }
    if (!values.empty()) into.set(key, std::move(values));
}

void putText(const Exiv2::ExifData& exif, const char* exifKey, Dictionary& into, const char* key) {
    const Exiv2::Exifdatum* d = datum(exif, exifKey);
    if (!d) return;
    std::string s = d->toString();
    // ASCII tags keep their terminating zero in some writers.
    while (!s.empty() && (s.back() == '\0')) s.pop_back();
    if (!s.empty()) into.set(key, s);
}

}  // namespace

std::mutex& exiv2Lock() {
    static std::mutex lock;
    return lock;
}

void addExifProperties(const Exiv2::ExifData& exif, Dictionary& properties) {
    Dictionary ex, tiff, dng;
    putNumber(exif, "Exif.Photo.ExposureTime", ex, key::ExifExposureTime);
    putNumbers(exif, "Exif.Photo.ISOSpeedRatings", ex, key::ExifISOSpeedRatings);
    putNumber(exif, "Exif.Photo.FNumber", ex, key::ExifFNumber);
    putNumber(exif, "Exif.Photo.ApertureValue", ex, key::ExifApertureValue);
    putNumber(exif, "Exif.Photo.ExposureBiasValue", ex, key::ExifExposureBiasValue);
    putNumber(exif, "Exif.Photo.FocalLength", ex, key::ExifFocalLength);
    putNumber(exif, "Exif.Photo.FocalLengthIn35mmFilm", ex, key::ExifFocalLenIn35mmFilm);
    putNumbers(exif, "Exif.Photo.LensSpecification", ex, key::ExifLensSpecification);
    putText(exif, "Exif.Photo.LensMake", ex, key::ExifLensMake);
    putText(exif, "Exif.Photo.LensModel", ex, key::ExifLensModel);
    putText(exif, "Exif.Photo.DateTimeOriginal", ex, key::ExifDateTimeOriginal);
    putText(exif, "Exif.Photo.DateTimeDigitized", ex, key::ExifDateTimeDigitized);
    putNumber(exif, "Exif.Photo.ShutterSpeedValue", ex, key::ExifShutterSpeedValue);
    putNumber(exif, "Exif.Photo.ExposureProgram", ex, key::ExifExposureProgram);
    putNumber(exif, "Exif.Photo.ISOSpeed", ex, key::ExifISOSpeed);
    putText(exif, "Exif.Photo.CameraOwnerName", ex, key::ExifCameraOwnerName);

    putText(exif, "Exif.Image.Make", tiff, key::TIFFMake);
    putText(exif, "Exif.Image.Model", tiff, key::TIFFModel);
    putNumber(exif, "Exif.Image.Orientation", tiff, key::TIFFOrientation);
    putNumber(exif, "Exif.Image.PhotometricInterpretation", tiff, key::TIFFPhotometricInterpretation);
    putText(exif, "Exif.Image.Software", tiff, key::TIFFSoftware);
    putText(exif, "Exif.Image.DateTime", tiff, key::TIFFDateTime);

    putNumbers(exif, "Exif.Image.DNGVersion", dng, key::DNGVersion);
    putNumbers(exif, "Exif.Image.DNGBackwardVersion", dng, key::DNGBackwardVersion);
    putText(exif, "Exif.Image.UniqueCameraModel", dng, key::DNGUniqueCameraModel);

    if (const Value* o = tiff.find(key::TIFFOrientation)) properties.set(key::Orientation, *o);
    auto merge = [&](const char* name, Dictionary& d) {
        if (d.empty()) return;
        if (Dictionary* existing = properties.dictionary(name)) {
            for (const auto& [k, v] : d.values()) existing->set(k, v);
        } else {
            properties.set(name, std::move(d));
        }
    };
    merge(key::ExifDictionary, ex);
    merge(key::TIFFDictionary, tiff);
    merge(key::DNGDictionary, dng);
}

bool addFileExifProperties(const Input& input, Dictionary& properties) {
    std::lock_guard guard(exiv2Lock());
    try {
        Exiv2::Image::AutoPtr image =
            input.inMemory() ? Exiv2::ImageFactory::open(input.bytes->data(), long(input.bytes->size()))
                             : Exiv2::ImageFactory::open(input.path);
        if (!image.get()) return false;
        image->readMetadata();
        if (image->exifData().empty()) return false;
        addExifProperties(image->exifData(), properties);
        return true;
    } catch (const std::exception&) {
        // A format exiv2 does not know, or a damaged block: the picture has no EXIF properties.
        return false;
    }
}

namespace {

// Tags that read although no decoder here takes the pixels (a codec it lacks, damaged data).
class TagsOnlySource final : public OneImageSource {
public:
    using OneImageSource::OneImageSource;
    ImageRef createImage(size_t) const override { return nullptr; }
};

}  // namespace

std::shared_ptr<ImageSource> openTagsOnly(const Input& input) {
    std::lock_guard guard(exiv2Lock());
    try {
        Exiv2::Image::AutoPtr image =
            input.inMemory() ? Exiv2::ImageFactory::open(input.bytes->data(), long(input.bytes->size()))
                             : Exiv2::ImageFactory::open(input.path);
        if (!image.get()) return nullptr;
        image->readMetadata();
        if (image->exifData().empty()) return nullptr;
        Dictionary properties;
        addExifProperties(image->exifData(), properties);
        const auto width = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.ImageWidth"));
        const auto height = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.ImageLength"));
        if (width != image->exifData().end() && width->count() > 0) properties.set(key::PixelWidth, double(width->toLong(0)));
        if (height != image->exifData().end() && height->count() > 0)
            properties.set(key::PixelHeight, double(height->toLong(0)));
        const std::string mime = image->mimeType();
        return std::make_shared<TagsOnlySource>(std::move(properties), mime == "image/tiff" ? "public.tiff" : "public.image");
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string Input::extension() const {
    if (inMemory()) return {};
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string e = path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

}  // namespace imageio::detail
