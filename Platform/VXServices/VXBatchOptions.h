#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

// Extension of a stored set of batch options.
inline constexpr const char* kVXBatchOptionsPresetExtension = "vxbatchoptions";

// One part of an export name (prefix, base or suffix). In its text "{name}" stands for the
// source's name and "{#}" for a counter that starts at counterStartValue with the first item;
// "{##}", "{###}" … pad the counter with zeros to that many digits. Any other text is kept.
struct VXBatchNamingOptions {
    std::string stringValue;
    int64_t counterStartValue = 1;

    bool operator==(const VXBatchNamingOptions&) const = default;
    // The text with its tokens filled in for item `index` (from 0) of source `name`.
    std::string expandedString(const std::string& name, int64_t index) const;
};

// The export choices of one batch. Copyable and comparable as a value; archived as a property
// list whose keys are the property names below (stored sets are read again by later versions,
// so keys never change meaning; unknown keys are ignored and missing ones keep their default).
class VXBatchOptions {
public:
    // How the output is fitted: 0 none, 1 long edge, 2 short edge, 3 width and height.
    enum SizeToFit : int64_t { SizeToFitNone = 0, SizeToFitLongEdge = 1, SizeToFitShortEdge = 2, SizeToFitDimensions = 3 };

    // Type identifier of the export format, one of VXBatchProcessing::saveTypes().
    std::string saveType = "public.jpeg";
    // Bits per channel of the output: 8 or 16.
    int64_t depth = 8;
    int64_t colorSpaceType = 0;
    int64_t tiffCompression = 0;
    // 0 to 1.
    double compressionQuality = 0.9;
    // Write into outputFolderPath rather than beside each source.
    bool chooseFolder = false;
    std::string outputFolderPath;
    int64_t sizeToFitType = SizeToFitNone;
    int64_t longEdge = 0;
    int64_t shortEdge = 0;
    ns::Size dimensions;
    bool doNotEnlarge = true;
    // Ask before an existing file is overwritten.
    bool askForPermission = true;
    ns::Dictionary imageProcessingSettings;
    // The export name is prefix + base + suffix, then the letter case.
    VXBatchNamingOptions prefixNamingOptions;
    VXBatchNamingOptions baseNameNamingOptions{"{name}", 1};
    VXBatchNamingOptions suffixNamingOptions;
    enum LetterCase : int64_t { LetterCaseAsTyped = 0, LetterCaseLower = 1, LetterCaseUpper = 2 };
    int64_t letterCase = LetterCaseAsTyped;

    bool operator==(const VXBatchOptions&) const = default;

    // The export file name, without extension, of item `index` (from 0) whose source is called
    // `name` (without extension), by the naming options, made one safe file name.
    std::string properFileNameFromName(const std::string& name, int64_t index) const;
    // `name` as one file name that stays in its folder: no separators or control characters,
    // no leading dots or spaces, no trailing spaces, at most 240 bytes; a name that leaves
    // nothing usable becomes "Image <index + 1>".
    static std::string safeFileName(const std::string& name, int64_t index);

    ns::Dictionary dictionaryRepresentation() const;
    // Options from a stored dictionary; values of the wrong kind or out of range keep their
    // default, so a damaged set still gives usable options.
    static VXBatchOptions optionsWithDictionary(const ns::Dictionary& dictionary);

    ns::Data archivedData() const;
    static std::optional<VXBatchOptions> optionsWithArchivedData(const ns::Data& data, ns::Error* error = nullptr);
    bool writeToFile(const std::string& path, ns::Error* error = nullptr) const;
    static std::optional<VXBatchOptions> optionsWithContentsOfFile(const std::string& path, ns::Error* error = nullptr);
};
