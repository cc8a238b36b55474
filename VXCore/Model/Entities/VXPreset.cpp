/*
 * Loads a preset from a property list or a bundle folder, keeps it as a few identifying fields
 * plus a dictionary of layers, and writes it back in either form. On the way in, initWithPath
 * turns resource references into full paths before initWithDic fills the fields; on the way out,
 * serialize gives the dictionary and the save methods turn those paths back into names relative to
 * the file or bundle. No location is stored: path() works it out from the group and the
 * identifier, so changing either one changes where the next save or removal acts.
 */
#include "VXCore/Model/Entities/VXPreset.h"

#include <boost/locale.hpp>
#include <mutex>

#include <Platform/ImageIO/ImageDestination.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Services/Presets/VXFavoritePresetService.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Utils/VXImageUtils.h"

const char* const kVXPresetErrorDomain = "Preset";
// These strings are the keys inside saved presets, so changing one would make existing files lose
// that field on load.
const char* const kVXPresetUUIDKey = "uuid";
const char* const kVXPresetGroupIdentifierKey = "group_identifier";
const char* const kVXPresetPriorityKey = "priority";
const char* const kVXAdjustmentLayersKey = "AdjustmentLayers";
const char* const kVXCachedResourcesKey = "CachedResources";

namespace {

// The list inside a bundle keeps this name whatever the bundle folder is called. The pack
// installer in VXPresetGroup.cpp spells the same name out, so the two have to change together.
const char* const kBundleFile = "preset.vrp";
const char* const kThumbSuffix = "_tumb";
// Bundle saving recognises its own thumbnails by this ending. With another spelling, thumbnails in
// existing bundles would be taken for ordinary resources at the next save.
const char* const kThumbFileSuffix = "_tumb.jpeg";

// Generating a Boost locale is slow, so it is done once, and a local static is initialised by one
// thread even when several arrive together. If the generator throws, the static stays unset, the
// next call tries again, and the callers' try blocks catch the exception.
const std::locale& unicodeLocale() {
    static const std::locale locale = [] {
        boost::locale::generator generator;
        generator.use_ansi_encoding(false);
        return generator("en_US.UTF-8");
    }();
    return locale;
}

std::string caseFolded(const std::string& s) {
    try {
        return boost::locale::to_lower(s, unicodeLocale());
    } catch (const std::exception&) {
        // Boost throws when the locale lacks the conversion facet, for instance. The simpler
        // lower-casing then still gives the comparison an answer.
        return VXStringAdditions::lowercased(s);
    }
}

ns::Error serializeError() {
    return ns::Error{kVXPresetErrorDomain, kVXPresetSerializeErrorCode, "Failed to serialize a preset"};
}

// Within the folder, after "." and ".." are resolved.
bool isInside(const std::string& path, const std::string& folder) {
    const std::string p = ns::path::standardize(path);
    const std::string f = ns::path::standardize(folder);
    // The character after the prefix has to be a slash, so "/p/resources2/a.png" does not pass for
    // a file in "/p/resources". The length test comes first: it keeps the index in range and
    // refuses the folder itself.
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

// The JPEG thumbnail of a picture, size 200; nothing for a file that is no picture.
std::optional<ns::Data> thumbnailJPEG(const std::string& path) {
    if (!VXImageUtils::canOpenImageAtURL(path)) return std::nullopt;
    const imageio::ImageRef image = VXImageUtils::thumbnailJPEGFromImageAtPath(path, 200);
    if (!image) return std::nullopt;
    ns::Data data;
    const auto destination = imageio::ImageDestination::createWithData(&data, "public.jpeg", 1);
    if (!destination) return std::nullopt;
    destination->addImage(image);
    // The destination writes into data through the pointer it was given, so the bytes are complete
    // only after finalize.
    if (!destination->finalize() || data.empty()) return std::nullopt;
    return data;
}

}  // namespace

std::shared_ptr<VXPreset> VXPreset::initWithDic(const ns::Dictionary& dictionary) {
    auto preset = std::make_shared<VXPreset>();
    preset->readDictionary(dictionary);
    // A preset made from a dictionary starts at full amount, while a default-constructed one has
    // 0. The favourite flag stays false here; initWithPath is what looks it up.
    preset->amount_ = 1.0f;
    return preset;
}

void VXPreset::readDictionary(const ns::Dictionary& dictionary) {
    if (const auto* v = ns::find(dictionary, kVXPresetIdentifierKey); v && v->asString()) identifier_ = *v->asString();
    const auto* uuid = ns::find(dictionary, kVXPresetUUIDKey);
    // A preset without a UUID gets a fresh one in memory only, so loading the same file twice
    // gives two different UUIDs until one of them is saved.
    uuid_ = uuid && uuid->asString() ? *uuid->asString() : ns::uuidString();
    const auto* group = ns::find(dictionary, kVXPresetGroupIdentifierKey);
    groupIdentifier_ = group && group->asString() ? *group->asString() : std::string(kVXCustomPresetGroupIdentifier);
    const auto* priority = ns::find(dictionary, kVXPresetPriorityKey);
    // Just the low eight bits are kept: 258 becomes 2 and -1 becomes 255.
    priority_ = priority ? uint8_t(uint64_t(priority->integerValue()) & 0xFF) : 0;
    // Only these two entries survive from the dictionary; other unknown keys are gone after a load
    // and a save. A missing resource table is left missing, because save() chooses the file form
    // by that absence.
    ns::Dictionary layers;
    if (const auto* v = ns::find(dictionary, kVXAdjustmentLayersKey)) layers[kVXAdjustmentLayersKey] = *v;
    if (const auto* v = ns::find(dictionary, kVXCachedResourcesKey)) layers[kVXCachedResourcesKey] = *v;
    layersInfo_ = std::move(layers);
}

std::shared_ptr<VXPreset> VXPreset::initWithPath(const std::string& path) {
    auto& fm = ns::FileManager::defaultManager();
    bool isFolder = false;
    if (path.empty() || !fm.fileExistsAtPath(path, &isFolder)) return nullptr;
    const std::string contents = ns::path::appendingPathComponent(path, "Contents");
    // A folder is taken as a bundle and its list is read from inside "Contents"; anything else is
    // read as the list itself.
    const std::string file = isFolder ? ns::path::appendingPathComponent(contents, kBundleFile) : path;
    const auto read =
        ns::PropertyListSerialization::propertyListWithContentsOfFile(file, nullptr, ns::PropertyListSerialization::kMaxPresetBytes);
    if (!read || !read->asDictionary()) return nullptr;
    ns::Dictionary dictionary = *read->asDictionary();
    if (auto cached = dictionary.find(kVXCachedResourcesKey); cached != dictionary.end()) {
        // A preset brings only files of its own: a bundle's lie in its "resources" folder (its
        // values are joined to "Contents"), a single file's are plain names beside it. Anything
        // else, an absolute path above all, would carry any file of the user into documents.
        const std::string folder = isFolder ? ns::path::appendingPathComponent(contents, "resources")
                                            : ns::path::deletingLastPathComponent(path);
        ns::Dictionary resolved;
        if (const auto* table = cached->second.asDictionary())
            for (const auto& [key, value] : *table) {
                const std::string* name = value.asString();
                // A bundle value such as "/resources/a.png" carries its own leading slash, so
                // plain concatenation gives ".../Contents/resources/a.png". For a single file
                // "/p/x.vrp" the value "a.png" becomes "/p/a.png". A value that is not a string
                // gives an empty path and is dropped below.
                const std::string joined =
                    !name ? std::string()
                    : isFolder ? ns::path::standardize(contents + *name)
                    : name->empty() || name->front() == '/' ? std::string()
                                                            : ns::path::standardize(ns::path::appendingPathComponent(folder, *name));
                if (joined.empty() || !isInside(joined, folder)) {
                    VXSLOG("resource %s of %s is outside the preset's own folder", key.c_str(), path.c_str());
                    continue;
                }
                resolved[key] = joined;
            }
        // The key stays even if no entry resolved, so a later save() still chooses the bundle
        // form.
        cached->second = std::move(resolved);
    }
    auto preset = initWithDic(dictionary);
    // The name on disk wins over the stored identifier. After a rename by hand, path() therefore
    // still ends in the item's real name.
    preset->identifier_ = ns::path::lastPathComponent(path);
    // This has to follow initWithDic, which reads or generates the UUID used for the lookup.
    preset->isFavorite_ = VXFavoritePresetService::isFavoritePresetWithUUID(preset->uuid_.value_or(""));
    return preset;
}

ns::Dictionary VXPreset::serialize() {
    // The layers go in first, so the identifying fields overwrite any entry of the same key. The
    // amount and the favourite flag are not written: a load starts the amount at 1.0 again and
    // looks the flag up by UUID.
    ns::Dictionary out = layersInfo_.value_or(ns::Dictionary());
    if (identifier_) out[kVXPresetIdentifierKey] = *identifier_;
    if (uuid_) out[kVXPresetUUIDKey] = *uuid_;
    if (groupIdentifier_) out[kVXPresetGroupIdentifierKey] = *groupIdentifier_;
    out[kVXPresetPriorityKey] = int64_t(priority_);
    return out;
}

std::string VXPreset::name() const { return ns::path::deletingPathExtension(identifier_.value_or("")); }

std::string VXPreset::path() const {
    // groupWithId builds a group anew from the files on disk at each call, so callers that need
    // the path more than once should hold on to the result. A group listed without a "Path" gives
    // an empty path here.
    const auto group = VXPresetGroup::groupWithId(groupIdentifier_.value_or(""));
    if (!group || !group->path() || !identifier_) return {};
    return ns::path::appendingPathComponent(*group->path(), *identifier_);
}

bool VXPreset::isInContainersGroup() const {
    const auto group = VXPresetGroup::groupWithId(groupIdentifier_.value_or(""));
    return group && group->isInContainers();
}

std::string VXPreset::normalizedIdentifier(const std::string& identifier) {
    try {
        // Decomposition comes before lower-casing, so "É" as one code point and "E" followed by a
        // combining accent both end as "e" plus the accent and compare equal.
        return caseFolded(boost::locale::normalize(identifier, boost::locale::norm_nfd, unicodeLocale()));
    } catch (const std::exception&) {
        return VXStringAdditions::lowercased(identifier);
    }
}

bool VXPreset::isEqualTo(const VXPreset* other) const {
    if (!other) return false;
    // Differing UUIDs do not settle the matter: two presets with the same identifier are still
    // equal. The group plays no part, and presets that have neither value are unequal.
    if (uuid_ && other->uuid_ && VXStringAdditions::lowercased(*uuid_) == VXStringAdditions::lowercased(*other->uuid_)) return true;
    return identifier_ && other->identifier_ &&
           normalizedIdentifier(*identifier_) == normalizedIdentifier(*other->identifier_);
}

bool VXPreset::isAssociatedWithName(const std::string& name) const {
    // Only case is evened out here; composed and decomposed accents are not brought together as
    // they are in isEqualTo.
    return caseFolded(this->name()) == caseFolded(name);
}

void VXPreset::generateNewUUID() { uuid_ = ns::uuidString(); }

bool VXPreset::save(ns::Error* error) {
    // The presence of the key decides, not its contents: an empty resource table still gives a
    // bundle.
    if (layersInfo_ && ns::find(*layersInfo_, kVXCachedResourcesKey)) return saveAsBundle(error);
    return saveAsFile(error);
}

bool VXPreset::saveAsFileAtPath(const std::string& path, ns::Error* error) {
    ns::Dictionary dictionary = serialize();
    if (dictionary.empty()) {
        if (error) *error = serializeError();
        return false;
    }
    // A single file names its resources by plain names beside it (the only ones it is read
    // with): one that lies elsewhere is copied there first.
    if (auto cached = dictionary.find(kVXCachedResourcesKey); cached != dictionary.end() && cached->second.asDictionary()) {
        auto& fm = ns::FileManager::defaultManager();
        const std::string folder = ns::path::deletingLastPathComponent(path);
        ns::Dictionary names;
        for (const auto& [key, value] : *cached->second.asDictionary()) {
            const std::string source = value.stringValue();
            const std::string fileName = ns::path::lastPathComponent(source);
            if (source.empty() || !ns::path::isPlainFileName(fileName)) continue;
            const std::string target = ns::path::appendingPathComponent(folder, fileName);
            // For the source "/tmp/a.png" and the preset "/p/x.vrp" the target is "/p/a.png" and
            // the stored name "a.png". A file already at the target is kept and named as it is; a
            // resource that cannot be copied is left out of the table.
            if (ns::path::standardize(source) != ns::path::standardize(target) && !fm.fileExistsAtPath(target) &&
                !fm.copyItemAtPath(source, target)) {
                VXSLOG("resource %s of %s cannot be copied beside it", key.c_str(), path.c_str());
                continue;
            }
            names[key] = fileName;
        }
        // Only the serialized copy changes; layersInfo_ keeps its full paths, so the preset in
        // memory goes on finding its resources.
        cached->second = std::move(names);
    }
    return ns::PropertyListSerialization::writePropertyList(dictionary, path, true, error);
}

// Writes the single-file form even when the layers carry resources, which are then copied into the
// folder too.
bool VXPreset::saveAtFolder(const std::string& folder, ns::Error* error) {
    return saveAsFileAtPath(ns::path::appendingPathComponent(folder, identifier_.value_or("")), error);
}

bool VXPreset::saveAsBundleAtPath(const std::string& path, ns::Error* error) {
    ns::Dictionary dictionary = serialize();
    if (dictionary.empty()) {
        if (error) *error = serializeError();
        return false;
    }
    // path() is empty when the group is not found. Without this test the bundle would be built
    // under a relative name in the current directory.
    if (path.empty()) {
        ns::setError(error, ns::CocoaErrorDomain, 4, "The preset has no path");
        return false;
    }
    auto& fm = ns::FileManager::defaultManager();
    // Built under a fresh name beside the old bundle; the old one goes only once this is whole.
    const std::string building = path + "." + ns::uuidString() + ".saving";
    // Takes away the half-built folder and leaves the error as the failing call set it.
    const auto fail = [&] {
        fm.removeItemAtPath(building);
        return false;
    };
    const std::string contents = ns::path::appendingPathComponent(building, "Contents");
    if (!fm.createDirectoryAtPath(building, false, error) || !fm.createDirectoryAtPath(contents, false, error))
        return fail();

    const ns::Bundle& bundle = VXBundleAdditions::appBundle();
    const std::string infoTemplate = bundle.pathForResource("Info", "plist", "PresetBundleInfo");
    // The descriptor is optional: without a readable template the bundle is saved with no
    // Info.plist. Once there is one, though, failing to write it fails the save, and so does a
    // missing PkgInfo below.
    if (!infoTemplate.empty()) {
        if (auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile(infoTemplate);
            info && info->asDictionary()) {
            ns::Dictionary infoDict = *info->asDictionary();
            const ns::Dictionary app = bundle.infoDictionary();
            // The app's version numbers replace the template's, so the bundle tells which version
            // of the app wrote it.
            for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"})
                if (const auto* v = ns::find(app, key)) infoDict[key] = *v;
            if (!ns::PropertyListSerialization::writePropertyList(
                    infoDict, ns::path::appendingPathComponent(contents, "Info.plist"), true, error))
                return fail();
        }
    }
    const std::string pkgInfo = bundle.pathForResource("PkgInfo", "", "DocumentBundleInfo");
    if (pkgInfo.empty()) {
        ns::setError(error, ns::CocoaErrorDomain, 260, "The resource PkgInfo is missing");
        return fail();
    }
    if (!fm.copyItemAtPath(pkgInfo, ns::path::appendingPathComponent(contents, "PkgInfo"), error)) return fail();
    const std::string resources = ns::path::appendingPathComponent(contents, "resources");
    if (!fm.createDirectoryAtPath(resources, false, error)) return fail();

    ns::Dictionary table;
    if (const auto* cached = ns::find(dictionary, kVXCachedResourcesKey); cached && cached->asDictionary()) {
        for (const auto& [key, value] : *cached->asDictionary()) {
            const std::string source = value.stringValue();
            // Thumbnails from an earlier save are skipped because they are made again from their
            // pictures below; copied as resources, they would get thumbnails of their own.
            if (source.empty() || source.ends_with(kThumbFileSuffix)) continue;
            const std::string fileName = ns::path::lastPathComponent(source);
            if (!ns::path::isPlainFileName(fileName)) continue;
            const std::string target = ns::path::appendingPathComponent(resources, fileName);
            // After a load from a bundle the sources lie inside the old bundle at path, which is
            // why it must stay in place until the copying is done. A resource that cannot be
            // copied is left out of the table without failing the save.
            if (!fm.copyItemAtPath(source, target)) continue;
            table[key] = std::string("/resources/") + fileName;
            const auto thumbnail = thumbnailJPEG(target);
            if (!thumbnail) continue;
            // A picture "a.png" under the key "k" ends as "k" with "/resources/a.png" and "k_tumb"
            // with "/resources/a_tumb.jpeg". A resource that is no picture keeps just its first
            // entry.
            const std::string thumbName = ns::path::deletingPathExtension(fileName) + kThumbFileSuffix;
            if (fm.writeData(*thumbnail, ns::path::appendingPathComponent(resources, thumbName), true))
                table[key + kThumbSuffix] = std::string("/resources/") + thumbName;
        }
    }
    // Written even when empty, so a bundle loaded again still has the key and is saved as a
    // bundle.
    dictionary[kVXCachedResourcesKey] = table;
    if (!ns::PropertyListSerialization::writePropertyList(dictionary, ns::path::appendingPathComponent(contents, kBundleFile),
                                                         true, error))
        return fail();

    // Swap: the old item steps aside, the new bundle takes its name, then the old one goes.
    const std::string old = path + "." + ns::uuidString() + ".old";
    const bool hadOld = fm.fileExistsAtPath(path);
    if (hadOld && !fm.moveItemAtPath(path, old, error)) return fail();
    if (!fm.moveItemAtPath(building, path, error)) {
        // The old item gets its name back. No error is passed, so the caller sees why the new
        // bundle could not be moved.
        if (hadOld) fm.moveItemAtPath(old, path);
        return fail();
    }
    // The new bundle is in place by now, so a failure to delete the old one does not count as a
    // failed save.
    if (hadOld) fm.removeItemAtPath(old);
    return true;
}

bool VXPreset::updateName(const std::optional<std::string>& name, ns::Error* error) {
    // Taken before identifier_ changes, since path() is worked out from it and would afterwards
    // give the new place.
    const std::string oldPath = path();
    const bool renaming = name && !name->empty();
    if (renaming) identifier_ = ns::path::appendingPathExtension(*name, VXPresetConstants::presetFileExtension().value_or("vrp"));
    if (!save(error)) return false;
    if (!renaming) return true;
    // The old item goes only after the new one is saved. The new name must differ from the current
    // one: otherwise oldPath is the item just written, and this would delete it.
    return removePresetAtPath(oldPath, error);
}

bool VXPreset::removePresetAtPath(const std::string& path, ns::Error* error) {
    auto& fm = ns::FileManager::defaultManager();
    // Checked up front so that a missing preset is reported under the preset error domain rather
    // than as a file error.
    if (path.empty() || !fm.fileExistsAtPath(path)) {
        if (error) *error = ns::Error{kVXPresetErrorDomain, kVXPresetMissingErrorCode, "The preset is being deleted does not exist"};
        return false;
    }
    return fm.removeItemAtPath(path, error);
}
