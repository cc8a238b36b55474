/*
 * Turns one batch's export choices into safe file names and into property lists that can be read
 * back. Naming runs as a pipeline: the three parts are expanded, joined, put in the chosen letter
 * case and cleaned last. Storing goes through one dictionary form, shared by the in-memory archive
 * and the file. Reading back checks the container and its version first, then takes each value
 * separately over the defaults, so one bad entry does not cost the others.
 */
#include "Platform/VXServices/VXBatchOptions.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/PropertyList.h"

namespace {

// Bumped only when a key changes meaning; readers accept every version up to their own.
constexpr int64_t kArchiveVersion = 1;
constexpr const char* kVersionKey = "archiveVersion";
constexpr const char* kArchiveDomain = "VXBatchOptionsErrorDomain";

// Gives null both for a missing key and for a value of another kind, so the readers below treat
// the two cases alike and leave their target untouched.
const ns::Value* numberAt(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v && v->isNumber() ? v : nullptr;
}

void readInteger(const ns::Dictionary& d, const char* key, int64_t& out, int64_t min, int64_t max) {
    if (const ns::Value* v = numberAt(d, key)) {
        const double x = v->doubleValue();
        if (std::isfinite(x) && x >= double(min) && x <= double(max)) out = int64_t(x);
    }
}

void readDouble(const ns::Dictionary& d, const char* key, double& out, double min, double max) {
    if (const ns::Value* v = numberAt(d, key)) {
        const double x = v->doubleValue();
        if (std::isfinite(x) && x >= min && x <= max) out = x;
    }
}

void readBool(const ns::Dictionary& d, const char* key, bool& out) {
    if (const ns::Value* v = numberAt(d, key)) out = v->boolValue();
}

// An empty stored string counts as a value and replaces the default; only a missing key or another
// kind of value keeps it.
void readString(const ns::Dictionary& d, const char* key, std::string& out) {
    if (const ns::Value* v = ns::find(d, key))
        if (const std::string* s = v->asString()) out = *s;
}

// Edges and dimensions above this are typing mistakes, not images.
constexpr int64_t kMaxEdge = 1 << 20;

// Nine digits, as many as the longest run of marks that expandedString accepts.
constexpr int64_t kMaxCounterStart = 999999999;

ns::Dictionary namingDictionary(const VXBatchNamingOptions& naming) {
    return {{"stringValue", naming.stringValue}, {"counterStartValue", naming.counterStartValue}};
}

// Sets stored before names had parts read as the default parts, so they name files as before.
void readNaming(const ns::Dictionary& d, const char* key, VXBatchNamingOptions& out) {
    const ns::Value* v = ns::find(d, key);
    const ns::Dictionary* naming = v ? v->asDictionary() : nullptr;
    // Without a dictionary the part stays as the caller set it up; with one, text and counter are
    // still read independently.
    if (!naming) return;
    readString(*naming, "stringValue", out.stringValue);
    readInteger(*naming, "counterStartValue", out.counterStartValue, 1, kMaxCounterStart);
}

}  // namespace

// Scans the text once from left to right and never rescans what it inserts, so a source called
// "{#}" keeps that name. With the text "IMG_{###}", a start value of 7 and index 5, the counter is
// 12 and the result "IMG_012".
std::string VXBatchNamingOptions::expandedString(const std::string& name, int64_t index) const {
    std::string out;
    for (size_t i = 0; i < stringValue.size();) {
        if (stringValue.compare(i, 6, "{name}") == 0) {
            out += name;
            i += 6;
            continue;
        }
        size_t marks = 0;
        if (stringValue[i] == '{')
            while (i + 1 + marks < stringValue.size() && stringValue[i + 1 + marks] == '#') ++marks;
        // A run of ten or more marks, or one without its closing brace, is no token: the brace is
        // copied as plain text and the scan goes on with the next character.
        if (marks > 0 && marks <= 9 && i + 1 + marks < stringValue.size() && stringValue[i + 1 + marks] == '}') {
            std::string digits = std::to_string(counterStartValue + std::max<int64_t>(index, 0));
            // Padding only widens: counter 1234 under "{##}" stays "1234".
            if (digits.size() < marks) digits.insert(0, marks - digits.size(), '0');
            out += digits;
            i += marks + 2;
            continue;
        }
        out.push_back(stringValue[i++]);
    }
    return out;
}

std::string VXBatchOptions::properFileNameFromName(const std::string& name, int64_t index) const {
    std::string out = prefixNamingOptions.expandedString(name, index) + baseNameNamingOptions.expandedString(name, index) +
                      suffixNamingOptions.expandedString(name, index);
    // ASCII letters only: a byte-wise mapping cannot break a UTF-8 sequence.
    if (letterCase == LetterCaseLower || letterCase == LetterCaseUpper)
        for (char& c : out)
            if (c >= 'A' && c <= 'Z' && letterCase == LetterCaseLower)
                c = char(c - 'A' + 'a');
            else if (c >= 'a' && c <= 'z' && letterCase == LetterCaseUpper)
                c = char(c - 'a' + 'A');
    // Cleaning comes last so that it also covers separators brought in by the source name. A
    // fallback name made here therefore keeps its capital "I" even when lower case is chosen.
    return safeFileName(out, index);
}

std::string VXBatchOptions::safeFileName(const std::string& name, int64_t index) {
    std::string out;
    out.reserve(name.size());
    // The loop variable must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would
    // compare below 0x20 and turn into underscores.
    for (unsigned char c : name) out.push_back(c == '/' || c < 0x20 || c == 0x7f ? '_' : char(c));
    // Leading dots would hide the export; trailing spaces are lost by many file pickers.
    const size_t first = out.find_first_not_of(". ");
    const size_t last = out.find_last_not_of(' ');
    // For ".. a b " first is 3 and last is 5, which leaves "a b". When first is found, last is
    // too, since a character that is neither dot nor space ends both searches.
    out = first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
    // One name, at most 255 bytes with room for " 999.jpeg"; never cut inside a UTF-8 sequence.
    constexpr size_t kMaxBytes = 240;
    if (out.size() > kMaxBytes) {
        // out[cut] is the first byte dropped. If a two-byte character occupies bytes 239 and 240,
        // byte 240 is a continuation byte, so the cut moves back to 239 and the whole character
        // goes.
        size_t cut = kMaxBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (out.empty()) out = "Image " + std::to_string(std::max<int64_t>(index, 0) + 1);
    return out;
}

// The keys must match those in optionsWithDictionary exactly; a key changed on one side alone
// would silently read back as its default.
ns::Dictionary VXBatchOptions::dictionaryRepresentation() const {
    ns::Dictionary d;
    d[kVersionKey] = kArchiveVersion;
    d["saveType"] = saveType;
    d["depth"] = depth;
    d["colorSpaceType"] = colorSpaceType;
    d["tiffCompression"] = tiffCompression;
    d["compressionQuality"] = compressionQuality;
    d["chooseFolder"] = chooseFolder;
    d["outputFolderPath"] = outputFolderPath;
    d["sizeToFitType"] = sizeToFitType;
    d["longEdge"] = longEdge;
    d["shortEdge"] = shortEdge;
    d["dimensionsWidth"] = dimensions.width;
    d["dimensionsHeight"] = dimensions.height;
    d["doNotEnlarge"] = doNotEnlarge;
    d["askForPermission"] = askForPermission;
    d["imageProcessingSettings"] = imageProcessingSettings;
    d["prefixNamingOptions"] = namingDictionary(prefixNamingOptions);
    d["baseNameNamingOptions"] = namingDictionary(baseNameNamingOptions);
    d["suffixNamingOptions"] = namingDictionary(suffixNamingOptions);
    d["letterCase"] = letterCase;
    return d;
}

VXBatchOptions VXBatchOptions::optionsWithDictionary(const ns::Dictionary& d) {
    VXBatchOptions o;
    readString(d, "saveType", o.saveType);
    // Tested against the two allowed values, since a range check from 8 to 16 would let 12
    // through.
    if (const ns::Value* v = numberAt(d, "depth"))
        if (v->integerValue() == 8 || v->integerValue() == 16) o.depth = v->integerValue();
    readInteger(d, "colorSpaceType", o.colorSpaceType, 0, 1000);
    readInteger(d, "tiffCompression", o.tiffCompression, 0, 1000);
    readDouble(d, "compressionQuality", o.compressionQuality, 0.0, 1.0);
    readBool(d, "chooseFolder", o.chooseFolder);
    readString(d, "outputFolderPath", o.outputFolderPath);
    // The last enumerator is the upper bound, so a mode added after it must also be raised here,
    // or stored sets using it fall back to the default.
    readInteger(d, "sizeToFitType", o.sizeToFitType, SizeToFitNone, SizeToFitDimensions);
    readInteger(d, "longEdge", o.longEdge, 0, kMaxEdge);
    readInteger(d, "shortEdge", o.shortEdge, 0, kMaxEdge);
    readDouble(d, "dimensionsWidth", o.dimensions.width, 0.0, double(kMaxEdge));
    readDouble(d, "dimensionsHeight", o.dimensions.height, 0.0, double(kMaxEdge));
    readBool(d, "doNotEnlarge", o.doNotEnlarge);
    readBool(d, "askForPermission", o.askForPermission);
    // Taken over whole; the entries inside are not checked here.
    if (const ns::Value* v = ns::find(d, "imageProcessingSettings"))
        if (const ns::Dictionary* s = v->asDictionary()) o.imageProcessingSettings = *s;
    readNaming(d, "prefixNamingOptions", o.prefixNamingOptions);
    readNaming(d, "baseNameNamingOptions", o.baseNameNamingOptions);
    readNaming(d, "suffixNamingOptions", o.suffixNamingOptions);
    readInteger(d, "letterCase", o.letterCase, LetterCaseAsTyped, LetterCaseUpper);
    return o;
}

// A failed serialization yields empty data without an error, unlike writeToFile, which passes the
// error on.
ns::Data VXBatchOptions::archivedData() const {
    return ns::PropertyListSerialization::dataWithPropertyList(ns::Value(dictionaryRepresentation())).value_or(ns::Data{});
}

namespace {

// Common end of both reading routes. An absent list returns at once, leaving the error as the
// parsing call left it.
std::optional<VXBatchOptions> optionsWithPropertyList(const std::optional<ns::Value>& plist, ns::Error* error) {
    if (!plist) return std::nullopt;
    const ns::Dictionary* d = plist->asDictionary();
    if (!d) {
        ns::setError(error, kArchiveDomain, 1, "The stored batch options are not a dictionary.");
        return std::nullopt;
    }
    // Version 2 is refused, while 1, or a set whose version is missing or not a number, is read.
    if (const ns::Value* v = numberAt(*d, kVersionKey); v && v->integerValue() > kArchiveVersion) {
        ns::setError(error, kArchiveDomain, 2, "The stored batch options come from a newer version.");
        return std::nullopt;
    }
    return VXBatchOptions::optionsWithDictionary(*d);
}

}  // namespace

std::optional<VXBatchOptions> VXBatchOptions::optionsWithArchivedData(const ns::Data& data, ns::Error* error) {
    return optionsWithPropertyList(ns::PropertyListSerialization::propertyListWithData(data, error), error);
}

bool VXBatchOptions::writeToFile(const std::string& path, ns::Error* error) const {
    return ns::PropertyListSerialization::writePropertyList(ns::Value(dictionaryRepresentation()), path, true, error);
}

std::optional<VXBatchOptions> VXBatchOptions::optionsWithContentsOfFile(const std::string& path, ns::Error* error) {
    return optionsWithPropertyList(ns::PropertyListSerialization::propertyListWithContentsOfFile(path, error), error);
}
