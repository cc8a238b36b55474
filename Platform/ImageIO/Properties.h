/*
 * Defines the tree in which image properties are held, and the keys to find them by. A Value holds
 * one kind of content at a time, and a Dictionary maps keys to Values, one of which may be a
 * further Dictionary. Asking a value for the wrong kind throws nothing: it answers zero or
 * something empty, so a caller that must tell "absent" from "zero" has to use find() or the kind
 * tests.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace imageio {

// Declared ahead because the two types contain each other: Value can hold a pointer to a
// Dictionary that is not yet complete.
class Dictionary;

// One property value: a number, a text, an array or a nested dictionary (the four kinds the
// image property dictionaries hold).
class Value {
public:
    using Array = std::vector<Value>;

    // Holds nothing: each of the four kind tests answers false.
    Value() = default;
    Value(double number) : v_(number) {}
    // Numbers are kept as double, which holds an int exactly. Without this overload a literal 0
    // would be ambiguous between a number and a text pointer.
    Value(int number) : v_(double(number)) {}
    Value(std::string text) : v_(std::move(text)) {}
    // Lets a literal be passed where a Value is expected, as in set(key, "RGB"); by way of
    // std::string that would take two implicit conversions, which the language does not allow. The
    // pointer must not be null.
    Value(const char* text) : v_(std::string(text)) {}
    Value(Array array) : v_(std::move(array)) {}
    // Defined in the source file, since creating the shared dictionary needs the complete type.
    Value(Dictionary dictionary);

    bool isNumber() const { return std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }
    bool isDictionary() const { return std::holds_alternative<std::shared_ptr<Dictionary>>(v_); }

    // 0 for anything but a number.
    double number() const { return isNumber() ? std::get<double>(v_) : 0.0; }
    // The integer value of a number (truncated), 0 otherwise.
    int64_t integer() const { return int64_t(number()); }
    const std::string& string() const;
    const Array& array() const;
    const Dictionary& dictionary() const;
    // A non-const Value picks this overload even for a plain read, and it replaces any other kind
    // by an empty dictionary. Test isDictionary() first when only reading.
    Dictionary& dictionary();

private:
    // The empty state comes first, so it is the default. Copying a Value by itself shares its
    // nested dictionary with the original; the copy operations of Dictionary make new ones for the
    // values under its keys.
    std::variant<std::monostate, double, std::string, Array, std::shared_ptr<Dictionary>> v_;
};

// A property dictionary by key. Copies are deep: a nested dictionary belongs to its parent.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(const Dictionary& other);
    Dictionary& operator=(const Dictionary& other);
    // The copy operations above suppress the implicit moves; without these two lines std::move
    // would fall back to a deep copy.
    Dictionary(Dictionary&&) = default;
    Dictionary& operator=(Dictionary&&) = default;

    bool contains(const std::string& key) const { return values_.count(key) != 0; }
    const Value* find(const std::string& key) const;
    Value* find(const std::string& key);
    // The number under the key; 0 when it is absent or not a number.
    double number(const std::string& key) const;
    // The sub-dictionary under the key, or null.
    const Dictionary* dictionary(const std::string& key) const;
    // The nested dictionary belongs to the value under the key: drop the pointer once that key is
    // set again or removed. Setting other keys leaves it valid.
    Dictionary* dictionary(const std::string& key);

    void set(const std::string& key, Value value) { values_[key] = std::move(value); }
    void remove(const std::string& key) { values_.erase(key); }
    bool empty() const { return values_.empty(); }
    size_t size() const { return values_.size(); }
    // In the order of the keys, not the order in which they were set.
    const std::map<std::string, Value>& values() const { return values_; }

private:
    std::map<std::string, Value> values_;
};

// Keys of the image property dictionaries, spelled as the platform spells them.
namespace key {
inline constexpr const char* PixelWidth = "PixelWidth";
inline constexpr const char* PixelHeight = "PixelHeight";
inline constexpr const char* Depth = "Depth";
inline constexpr const char* Orientation = "Orientation";
inline constexpr const char* ColorModel = "ColorModel";
inline constexpr const char* HasAlpha = "HasAlpha";
inline constexpr const char* ProfileName = "ProfileName";

// The braces are part of the key. Each names a nested dictionary, so an exposure time is reached
// through dictionary(ExifDictionary) first and its own key second.
inline constexpr const char* ExifDictionary = "{Exif}";
inline constexpr const char* ExifAuxDictionary = "{ExifAux}";
inline constexpr const char* TIFFDictionary = "{TIFF}";
inline constexpr const char* DNGDictionary = "{DNG}";

inline constexpr const char* ExifExposureTime = "ExposureTime";
// openRaw stores this one as an array of numbers, for which number() answers 0; read it through
// array().
inline constexpr const char* ExifISOSpeedRatings = "ISOSpeedRatings";
inline constexpr const char* ExifFNumber = "FNumber";
inline constexpr const char* ExifApertureValue = "ApertureValue";
inline constexpr const char* ExifExposureBiasValue = "ExposureBiasValue";
inline constexpr const char* ExifFocalLength = "FocalLength";
inline constexpr const char* ExifFocalLenIn35mmFilm = "FocalLenIn35mmFilm";
inline constexpr const char* ExifLensSpecification = "LensSpecification";
inline constexpr const char* ExifLensMake = "LensMake";
inline constexpr const char* ExifLensModel = "LensModel";
inline constexpr const char* ExifDateTimeOriginal = "DateTimeOriginal";
inline constexpr const char* ExifAuxLensInfo = "LensInfo";
inline constexpr const char* ExifDateTimeDigitized = "DateTimeDigitized";
inline constexpr const char* ExifShutterSpeedValue = "ShutterSpeedValue";
inline constexpr const char* ExifCameraOwnerName = "CameraOwnerName";
inline constexpr const char* ExifExposureProgram = "ExposureProgram";
inline constexpr const char* ExifISOSpeed = "ISOSpeed";
// 1 sRGB, 65535 uncalibrated (any other space, its profile embedded).
inline constexpr const char* ExifColorSpace = "ColorSpace";

inline constexpr const char* TIFFMake = "Make";
inline constexpr const char* TIFFModel = "Model";
// The same text as the top-level Orientation key; only the dictionary it stands in tells them
// apart. openRaw writes the same value to both.
inline constexpr const char* TIFFOrientation = "Orientation";
inline constexpr const char* TIFFPhotometricInterpretation = "PhotometricInterpretation";
inline constexpr const char* TIFFSoftware = "Software";
inline constexpr const char* TIFFDateTime = "DateTime";

// Writing options and resolution.
inline constexpr const char* LossyCompressionQuality = "kCGImageDestinationLossyCompressionQuality";
inline constexpr const char* DPIWidth = "DPIWidth";
inline constexpr const char* DPIHeight = "DPIHeight";
inline constexpr const char* TIFFCompression = "Compression";
inline constexpr const char* TIFFXResolution = "XResolution";
inline constexpr const char* TIFFYResolution = "YResolution";
inline constexpr const char* TIFFResolutionUnit = "ResolutionUnit";

inline constexpr const char* DNGVersion = "DNGVersion";
inline constexpr const char* DNGBackwardVersion = "DNGBackwardVersion";
inline constexpr const char* DNGUniqueCameraModel = "UniqueCameraModel";
}  // namespace key

}  // namespace imageio
