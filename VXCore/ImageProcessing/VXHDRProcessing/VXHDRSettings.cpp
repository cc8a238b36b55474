/*
 * Turns the merge options into a flat dictionary and back, and passes one choice through a file on
 * disk. The archived form wraps the flat dictionary under one key, so archiving and unarchiving
 * both rest on the dictionary methods, and a field added to one direction needs the other. Storing
 * and loading share one path; without a container folder, storing writes nothing and loading gives
 * the defaults.
 */
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"

const char* const kVXHDRSettingsDictionaryRepresentationKey = "kVXHDRSettingsDictionaryRepresentationKey";

namespace {

bool boolAt(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v && v->boolValue();
}

int64_t integerAt(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v ? v->integerValue() : 0;
}

}  // namespace

VX_REGISTER_CLASS(VXHDRSettings)

std::shared_ptr<VXHDRSettings> VXHDRSettings::defaultSettings() { return std::make_shared<VXHDRSettings>(); }

std::shared_ptr<VXHDRSettings> VXHDRSettings::hdrSettingsFromDictionaryRepresentation(const ns::Dictionary& dictionary) {
    auto settings = defaultSettings();
    settings->setupWithDictionaryRepresentation(dictionary);
    return settings;
}

std::optional<std::string> VXHDRSettings::filePath() {
    const auto container = NSFileManagerContainerDirectory::containerDirectory();
    if (!container) return std::nullopt;
    return ns::path::appendingPathComponent(*container, "hdrSettings");
}

std::shared_ptr<VXHDRSettings> VXHDRSettings::storedSettings() {
    const auto path = filePath();
    const auto archive = path ? ns::PropertyListSerialization::propertyListWithContentsOfFile(*path) : std::nullopt;
    const ns::Dictionary* root = archive ? archive->asDictionary() : nullptr;
    auto settings = defaultSettings();
    // A root dictionary without the archive key decodes to the defaults, so tone mapping then
    // stays on.
    if (root) settings->setSingleImageToneMapping(initWithCoder(*root)->singleImageToneMapping());
    return settings;
}

void VXHDRSettings::store() const {
    const auto path = filePath();
    if (!path) return;
    // A fresh object carries the choice, which keeps this object's other options out of the file:
    // with alignment off here, the file still says on.
    VXHDRSettings stored;
    stored.setSingleImageToneMapping(singleImageToneMapping_);
    ns::FileManager::defaultManager().createDirectoryAtPath(ns::path::deletingLastPathComponent(*path), true);
    ns::PropertyListSerialization::writePropertyList(stored.encodeWithCoder(), *path, true);
}

// The key strings are the stored format: after renaming one, dictionaries written earlier read as
// off or 0 for that option.
ns::Dictionary VXHDRSettings::dictionaryRepresentation() const {
    return {
        {"_alignment", alignment_},
        {"_ghostReduction", ghostReduction_},
        {"_ghostRefImageIdx", ghostRefImageIdx_},
        {"_ghostAmount", ghostAmount_},
        {"_colorDenoise", colorDenoise_},
        {"_chromaticAbberationReduction", chromaticAbberationReduction_},
        {"_singleImageToneMapping", singleImageToneMapping_},
        {"_fullOpen", fullOpen_},
    };
}

// A given dictionary replaces every field: one holding just _ghostAmount 2 gives amount 2 with
// alignment off, while no dictionary gives alignment on.
void VXHDRSettings::setupWithDictionaryRepresentation(const std::optional<ns::Dictionary>& dictionary) {
    if (!dictionary) {
        setupDefaultSettings();
        return;
    }
    const ns::Dictionary& d = *dictionary;
    alignment_ = boolAt(d, "_alignment");
    ghostReduction_ = boolAt(d, "_ghostReduction");
    ghostRefImageIdx_ = integerAt(d, "_ghostRefImageIdx");
    ghostAmount_ = integerAt(d, "_ghostAmount");
    colorDenoise_ = boolAt(d, "_colorDenoise");
    chromaticAbberationReduction_ = boolAt(d, "_chromaticAbberationReduction");
    singleImageToneMapping_ = boolAt(d, "_singleImageToneMapping");
    fullOpen_ = boolAt(d, "_fullOpen");
}

// The defaults live in the member initialisers of the class, so changing one there needs no edit
// here.
void VXHDRSettings::setupDefaultSettings() { *this = VXHDRSettings(); }

ns::Dictionary VXHDRSettings::encodeWithCoder() const {
    return {{kVXHDRSettingsDictionaryRepresentationKey, dictionaryRepresentation()}};
}

std::shared_ptr<VXHDRSettings> VXHDRSettings::initWithCoder(const ns::Dictionary& archive) {
    auto settings = defaultSettings();
    const ns::Value* v = ns::find(archive, kVXHDRSettingsDictionaryRepresentationKey);
    const ns::Dictionary* d = v ? v->asDictionary() : nullptr;
    // An empty dictionary must stay distinct from none: the first turns every option off, the
    // second brings the defaults.
    settings->setupWithDictionaryRepresentation(d ? std::optional<ns::Dictionary>(*d) : std::nullopt);
    return settings;
}
