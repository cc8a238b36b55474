/*
 * Copies EXIF tags between Exiv2's data and the property dictionaries, in both directions, driven
 * by one table of tags. Reading collects the values per dictionary and merges them into the
 * caller's properties; writing goes through the same rows, skips those marked as not written, and
 * turns each value into the text its tag's type parses. Files and byte buffers are opened here
 * under the shared Exiv2 lock, either to add to a picture's properties or to build a source that
 * has properties but no pixels. Exceptions from opening or reading a file end in a false or null
 * result. A small helper gives the lower-case extension of an input's path.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <exiv2/exiv2.hpp>

#include <Platform/ImageIO/SourceKinds.h>
#include <Platform/ImageIO/Exiv2Stills.h>
#include <Platform/Text/Text.h>

namespace imageio::detail {

namespace {

// Rationals as numerator / denominator; a zero denominator reads as absent.
bool numberOf(const Exiv2::Value& value, long index, double& out) {
    // An index past the last component reads as absent, so callers may ask for component 0 without
    // looking at the count first.
    if (value.count() <= index) return false;
    const Exiv2::TypeId t = value.typeId();
    if (t == Exiv2::unsignedRational || t == Exiv2::signedRational) {
        const Exiv2::Rational r = value.toRational(index);
        if (r.second == 0) return false;
        out = double(r.first) / double(r.second);
        return true;
    }
    // Types other than rationals go through Exiv2's float conversion; an infinite or NaN result
    // counts as absent, which keeps such values out of the dictionaries.
    const float f = value.toFloat(index);
    if (!std::isfinite(f)) return false;
    out = f;
    return true;
}

// Gives a pointer into `exif`, good while that container lives and the entry stays in it. A tag
// that is present with no components gives null like a missing one, so a non-null result has a
// component 0.
const Exiv2::Exifdatum* datum(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

void putNumber(const Exiv2::ExifData& exif, const char* exifKey, Dictionary& into, const char* key) {
    double v = 0;
    if (const Exiv2::Exifdatum* d = datum(exif, exifKey); d && numberOf(d->value(), 0, v)) into.set(key, v);
}

// Components that do not read are left out, not replaced by a filler, so the array may be shorter
// than the tag: 24/1 70/1 0/0 0/0 becomes [24, 70]. With none readable the key is not set at all.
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

// One process-wide mutex, made on first use, which the thread-safe start of local statics allows
// from any thread. It is not recursive: the functions here that open files take it themselves, so
// they must not be called with it held, while addExifProperties takes no lock and is called with
// it already held.
std::mutex& exiv2Lock() {
    static std::mutex lock;
    return lock;
}

namespace {

// Picks the reader, and on the way back the check: Number stands for exactly one numeric value,
// Numbers for an array of one or more, Text for a non-empty string.
enum class TagKind { Number, Numbers, Text };

// One row ties an Exiv2 key to the dictionary and the key its value is stored under. The reader
// uses every row, whatever `written` says.
struct ExifTag {
    const char* exifKey;
    const char* dictionary;
    const char* key;
    TagKind kind;
    bool written;  // false: the writer decides it (layout, orientation) or it belongs to raws
};

// One table for both directions, so a tag read is a tag written.
const ExifTag kExifTags[] = {
    {"Exif.Photo.ExposureTime", key::ExifDictionary, key::ExifExposureTime, TagKind::Number, true},
    {"Exif.Photo.ISOSpeedRatings", key::ExifDictionary, key::ExifISOSpeedRatings, TagKind::Numbers, true},
    {"Exif.Photo.FNumber", key::ExifDictionary, key::ExifFNumber, TagKind::Number, true},
    {"Exif.Photo.ApertureValue", key::ExifDictionary, key::ExifApertureValue, TagKind::Number, true},
    {"Exif.Photo.ExposureBiasValue", key::ExifDictionary, key::ExifExposureBiasValue, TagKind::Number, true},
    {"Exif.Photo.FocalLength", key::ExifDictionary, key::ExifFocalLength, TagKind::Number, true},
    {"Exif.Photo.FocalLengthIn35mmFilm", key::ExifDictionary, key::ExifFocalLenIn35mmFilm, TagKind::Number, true},
    {"Exif.Photo.LensSpecification", key::ExifDictionary, key::ExifLensSpecification, TagKind::Numbers, true},
    {"Exif.Photo.LensMake", key::ExifDictionary, key::ExifLensMake, TagKind::Text, true},
    {"Exif.Photo.LensModel", key::ExifDictionary, key::ExifLensModel, TagKind::Text, true},
    {"Exif.Photo.DateTimeOriginal", key::ExifDictionary, key::ExifDateTimeOriginal, TagKind::Text, true},
    {"Exif.Photo.DateTimeDigitized", key::ExifDictionary, key::ExifDateTimeDigitized, TagKind::Text, true},
    {"Exif.Photo.ShutterSpeedValue", key::ExifDictionary, key::ExifShutterSpeedValue, TagKind::Number, true},
    {"Exif.Photo.ExposureProgram", key::ExifDictionary, key::ExifExposureProgram, TagKind::Number, true},
    {"Exif.Photo.ISOSpeed", key::ExifDictionary, key::ExifISOSpeed, TagKind::Number, true},
    {"Exif.Photo.CameraOwnerName", key::ExifDictionary, key::ExifCameraOwnerName, TagKind::Text, true},
    // Said of the written picture's own profile by the writer.
    {"Exif.Photo.ColorSpace", key::ExifDictionary, key::ExifColorSpace, TagKind::Number, false},

    {"Exif.Image.Make", key::TIFFDictionary, key::TIFFMake, TagKind::Text, true},
    {"Exif.Image.Model", key::TIFFDictionary, key::TIFFModel, TagKind::Text, true},
    {"Exif.Image.Orientation", key::TIFFDictionary, key::TIFFOrientation, TagKind::Number, false},
    {"Exif.Image.PhotometricInterpretation", key::TIFFDictionary, key::TIFFPhotometricInterpretation, TagKind::Number,
     false},
    {"Exif.Image.Software", key::TIFFDictionary, key::TIFFSoftware, TagKind::Text, true},
    {"Exif.Image.DateTime", key::TIFFDictionary, key::TIFFDateTime, TagKind::Text, true},

    {"Exif.Image.DNGVersion", key::DNGDictionary, key::DNGVersion, TagKind::Numbers, false},
    {"Exif.Image.DNGBackwardVersion", key::DNGDictionary, key::DNGBackwardVersion, TagKind::Numbers, false},
    {"Exif.Image.UniqueCameraModel", key::DNGDictionary, key::DNGUniqueCameraModel, TagKind::Text, false},
};

// One number in the text form Exiv2's values read for the tag's own type; empty when the type
// cannot hold it (a negative count, a rational of an infinite value).
std::string numberText(Exiv2::TypeId type, double v) {
    // llround and the rational cast have no useful answer for an infinity or a NaN, so these leave
    // first. The empty text tells addExifTags to drop the tag.
    if (!std::isfinite(v)) return {};
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        if (type == Exiv2::unsignedRational && v < 0) return {};
        // Exiv2 picks the fraction, so 0.5 becomes "1/2". A zero denominator is its sign for a
        // value out of range and must not reach the file, where numberOf would read it as absent.
        const Exiv2::Rational r = Exiv2::floatToRationalCast(float(v));
        return r.second == 0 ? std::string() : std::to_string(r.first) + "/" + std::to_string(r.second);
    }
    // Integer types get the nearest whole number: 99.6 gives "100". The sign is tested after
    // rounding, so -0.2 passes as "0" for an unsigned type while -1 gives the empty text.
    const long long whole = std::llround(v);
    if ((type == Exiv2::unsignedShort || type == Exiv2::unsignedLong || type == Exiv2::unsignedByte) && whole < 0)
        return {};
    return std::to_string(whole);
}

}  // namespace

// Gathers into a map of fresh dictionaries first and merges at the end. A value read from the EXIF
// data replaces one already in `properties` under the same key; other keys stay.
void addExifProperties(const Exiv2::ExifData& exif, Dictionary& properties) {
    std::map<std::string, Dictionary> found;
    for (const ExifTag& tag : kExifTags) {
        // Indexing creates the dictionary even if no tag of it turns up, which is why empty ones
        // are skipped in the merge below.
        Dictionary& into = found[tag.dictionary];
        switch (tag.kind) {
            case TagKind::Number: putNumber(exif, tag.exifKey, into, tag.key); break;
            case TagKind::Numbers: putNumbers(exif, tag.exifKey, into, tag.key); break;
            case TagKind::Text: putText(exif, tag.exifKey, into, tag.key); break;
        }
    }
    // The orientation is also set at the top level. This must come before the merge, which moves
    // the dictionaries out of `found`.
    if (const Value* o = found[key::TIFFDictionary].find(key::TIFFOrientation)) properties.set(key::Orientation, *o);
    for (auto& [name, d] : found) {
        if (d.empty()) continue;
        // An existing dictionary is extended key by key, because setting it whole would lose the
        // entries it already has.
        if (Dictionary* existing = properties.dictionary(name)) {
            for (const auto& [k, v] : d.values()) existing->set(k, v);
        } else {
            properties.set(name, std::move(d));
        }
    }
}

// The reverse of addExifProperties, for rows marked as written. A property that is missing, of the
// wrong kind or not expressible in the tag's type is skipped, and whatever `exif` held for that
// tag stays.
void addExifTags(const Dictionary& properties, Exiv2::ExifData& exif) {
    for (const ExifTag& tag : kExifTags) {
        if (!tag.written) continue;
        const Dictionary* d = properties.dictionary(tag.dictionary);
        const Value* v = d ? d->find(tag.key) : nullptr;
        if (!v) continue;
        const Exiv2::ExifKey key(tag.exifKey);
        if (tag.kind == TagKind::Text) {
            if (v->isString() && !v->string().empty()) exif[tag.exifKey] = v->string();
            continue;
        }
        std::string text;
        // A lone value is wrapped in an array so that both shapes share the loop below. A Numbers
        // tag thus accepts a plain 200 as well as [200], while a Number tag refuses an array of
        // two.
        const Value::Array single{*v};
        const Value::Array& numbers = v->isArray() ? v->array() : single;
        if (numbers.empty() || (tag.kind == TagKind::Number && numbers.size() != 1)) continue;
        bool ok = true;
        for (const Value& n : numbers) {
            // Components are joined with spaces, the form Exiv2 parses: 24 and 70 for a rational
            // tag give "24/1 70/1". One component without a text form rejects the whole tag, since
            // leaving it out would shift the others.
            const std::string one = n.isNumber() ? numberText(key.defaultTypeId(), n.number()) : std::string();
            if (one.empty()) ok = false;
            text += (text.empty() ? "" : " ") + one;
        }
        if (!ok) continue;
        // The value is parsed on its own first, because exif[...] creates a missing entry. Text
        // that does not parse therefore leaves no empty tag behind. setValue stores a clone, so
        // the pointer may free its object afterwards.
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(key.defaultTypeId());
        if (value.get() && value->read(text) == 0) exif[tag.exifKey].setValue(value.get());
    }
}

// Returns true when the file had EXIF data to merge. The lock is held over opening, reading and
// conversion, as all three work on Exiv2 objects.
bool addFileExifProperties(const Input& input, Dictionary& properties) {
    std::lock_guard guard(exiv2Lock());
    try {
        Exiv2::Image::AutoPtr image =
            input.inMemory() ? Exiv2::ImageFactory::open(input.bytes->data(), long(input.bytes->size()))
                             : Exiv2::ImageFactory::open(input.path);
        // The container test has to come before readMetadata, the call that would start parsing a
        // video's structure.
        if (!image.get() || isVideoContainer(*image)) return false;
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
    // Null for any index: callers get the properties and must cope with a picture that has no
    // bitmap.
    ImageRef createImage(size_t) const override { return nullptr; }
};

}  // namespace

// Builds a source from the EXIF data alone, or null when there is none to show. With no decoder to
// ask, the pixel size comes from the width and length tags, and each is set only if its tag has a
// value.
std::shared_ptr<ImageSource> openTagsOnly(const Input& input) {
    std::lock_guard guard(exiv2Lock());
    try {
        Exiv2::Image::AutoPtr image =
            input.inMemory() ? Exiv2::ImageFactory::open(input.bytes->data(), long(input.bytes->size()))
                             : Exiv2::ImageFactory::open(input.path);
        if (!image.get() || isVideoContainer(*image)) return nullptr;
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
        // TIFF is the one format named by its own type here; whatever else Exiv2 could open is
        // reported as a general image.
        return std::make_shared<TagsOnlySource>(std::move(properties), mime == "image/tiff" ? "public.tiff" : "public.image");
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The part after the last dot of the file name, in lower case: "/a/IMG.HEIC" gives "heic". A dot
// before the last slash belongs to a directory, so "/a.b/photo" gives an empty string, as does an
// input without a path.
std::string Input::extension() const {
    if (path.empty()) return {};
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return text::lowerCase(path.substr(dot + 1));
}

}  // namespace imageio::detail
