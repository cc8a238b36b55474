/*
 * Turns a document into a directory package and reads it back. Saving flushes the history state,
 * takes the history dictionary, wraps the history folder and adds a property list and a JPEG
 * preview, all below one Contents folder. Reading starts with the property list, since it supplies
 * the dictionary a history manager is given before the stored folder is merged into that manager's
 * folder on disk. Both directions share the key and folder names below, so changing one cuts off
 * that part of existing packages. historyManager_ is the document's own history, while
 * historyManager() gives the one currently in use.
 */
#include "Classes/Application/Document/VXDocument.h"

#include <Platform/ImageIO/ImageDestination.h>
#include <Platform/ImageIO/ImageSource.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/Foundation/Path.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kContents = "Contents";
constexpr const char* kHistory = "History";
constexpr const char* kInfo = "Info.plist";
constexpr const char* kPkgInfo = "PkgInfo";
constexpr const char* kThumbnail = "Thumbnail";
constexpr const char* kResources = "resources";
constexpr const char* kBundleInfoFolder = "DocumentBundleInfo";

// These keys are written on save and looked up on read. The last one sits a level deeper, inside
// the history dictionary.
constexpr const char* kHistoryDictKey = "VXHistoryDict";
constexpr const char* kOriginalImagePathKey = "VXOriginalImagePath";
constexpr const char* kQuickLookThumbnailSizeKey = "VXQuickLookThumbnailSize";
constexpr const char* kCachedTexturesKey = "cachedTexturesDict";

// A missing key and a value of another type both give null, so callers handle a malformed list
// like an absent entry. The result refers to data held by the dictionary passed in and must not
// outlive it.
const ns::Dictionary* dictionaryAt(const ns::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.asDictionary();
}

const std::string* stringAt(const ns::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.asString();
}

// The cached file names of the history dictionary, by original path.
std::vector<std::pair<std::string, std::string>> cachedTextures(const ns::Dictionary& historyDict) {
    std::vector<std::pair<std::string, std::string>> out;
    // Without a textures dictionary the result stays empty, and entries whose value is not a
    // string are skipped, so callers can loop without checks.
    if (const ns::Dictionary* textures = dictionaryAt(historyDict, kCachedTexturesKey))
        for (const auto& [path, name] : *textures)
            if (name.asString()) out.emplace_back(path, *name.asString());
    return out;
}

// A backslash is required, then a drive letter, a leading double backslash or the absence of any
// forward slash. "C:\pics\a.jpg", "\\host\a.jpg" and "pics\a.jpg" pass, while "/home/me/a\b.jpg"
// fails, because there the backslash is merely part of a file name.
bool isWinPath(const std::string& path) {
    if (path.find('\\') == std::string::npos) return false;
    const bool drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    return drive || path.rfind("\\\\", 0) == 0 || path.find('/') == std::string::npos;
}

// For "C:\pics\a.jpg" this gives "a.jpg". A path without a backslash comes back whole, and one
// ending in a backslash gives an empty string.
std::string lastWinPathComponent(const std::string& path) {
    const auto at = path.find_last_of('\\');
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Looks in the DocumentBundleInfo folder of the main bundle. An unknown name, an unreadable path
// and a directory all give nullopt, and the save then goes on without that resource.
std::optional<ns::Data> resource(const std::string& name, const std::string& type) {
    const std::string path = ns::Bundle::mainBundle().pathForResource(name, type, kBundleInfoFolder);
    if (path.empty()) return std::nullopt;
    auto wrapper = ns::FileWrapper::withPath(path);
    if (!wrapper || !wrapper->isRegularFile()) return std::nullopt;
    return wrapper->regularFileContents();
}

std::optional<ns::Data> jpegRepresentation(const imageio::NSImage& picture, double quality) {
    // The destination writes into this buffer through a pointer, so the buffer is declared first
    // and outlives it. The bytes count as complete only once finalize has succeeded.
    ns::Data data;
    auto destination = imageio::ImageDestination::createWithData(&data, "public.jpeg", 1);
    if (!destination || !picture.cgImage) return std::nullopt;
    destination->setLossyCompressionQuality(quality);
    destination->addImage(picture.cgImage);
    if (!destination->finalize()) return std::nullopt;
    return data;
}

}  // namespace

std::shared_ptr<ns::FileWrapper> VXDocument::fileWrapperOfType(const std::string& typeName) {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    // The preference is consulted only while the document has no setting of its own. A package
    // that was read fills these optionals, so its stored choice wins over the user default on the
    // next save.
    if (!needSaveFullHistory_) needSaveFullHistory_ = defaults.boolForKey(VXSaveHistoryToDocumentKey);
    if (!deleteOrigResources_) deleteOrigResources_ = defaults.boolForKey(VXDeleteOrigResourcesKey);
    return fileWrapperOfType(typeName, *needSaveFullHistory_, *deleteOrigResources_, false);
}

// With saveHistory the whole history folder is packed, otherwise a folder holding a single step.
// removeOriginalCachedTextures drops the cached pictures from the package, and
// removeCachedOrigImage, looked at only when the former is false, drops just the original's.
std::shared_ptr<ns::FileWrapper> VXDocument::fileWrapperOfType(const std::string& /*typeName*/, bool saveHistory,
                                                               bool removeOriginalCachedTextures,
                                                               bool removeCachedOrigImage) {
    // The document's own history, also while a tool keeps another one.
    std::shared_ptr<VXHistoryManagerProtocol> own = historyManager_;
    // historyManager() is asked only when no alternate manager is set. Otherwise a tool's history
    // could be packed as if it were the document's.
    if (!own && !alternateHistoryManager_) own = historyManager();
    if (own) {
        // In the Windows compatible mode, a migration that changed something forces the current
        // state to be saved again. When the mode is off, there is no processor or nothing was
        // migrated, the ordinary save is enough.
        if (ns::UserDefaults::standardUserDefaults().boolForKey(VXWinCompatibleDocumentKey) && imageProcessor_ &&
            imageProcessor_->migrateBrushStackToLayerMask())
            own->resaveCurrentState();
        else
            own->saveCurrentSatateIfNeaded();
    }
    migrateToCompressedTextures();
    // Taken after the state has been saved and the textures migrated, so that the dictionary
    // describes the files packed below.
    const ns::Dictionary historyDict = own ? own->historyDictWithResourcesData(false, saveHistory) : ns::Dictionary();

    documentFileWrapper_ = ns::FileWrapper::directory();
    auto contents = ns::FileWrapper::directory();
    contents->setPreferredFilename(kContents);

    if (own) {
        // The one step folder has to exist before its path is wrapped.
        if (!saveHistory) own->makeOneStepHistoryFolderIfNeaded();
        const std::string folder = saveHistory ? own->historyPath() : own->oneStepHistoryPath();
        if (auto history = ns::FileWrapper::withPath(folder); history && history->isDirectory()) {
            history->setPreferredFilename(kHistory);
            if (auto resources = history->child(kResources); resources && resources->isDirectory()) {
                // The dictionary maps original paths to cached names, so a file is matched by its
                // original path but removed by its name inside the resources folder.
                for (const auto& [path, name] : cachedTextures(historyDict)) {
                    if (removeOriginalCachedTextures) {
                        // Camera profiles stay; the cached source pictures go.
                        if (VXStringAdditions::lowercased(fs::path(name).extension().string()) != ".dcp") resources->removeFileWrapper(name);
                    } else if (removeCachedOrigImage && path == originalImagePath_) {
                        resources->removeFileWrapper(name);
                    }
                }
            }
            contents->addFileWrapper(history);
        } else {
            VXSLOG("the history folder %s cannot be read; the package has no history", folder.c_str());
        }
    }

    ns::Dictionary info;
    // The bundled list is the starting point and the entries below are laid over it. If it is
    // missing or malformed, the package still gets a list made of those entries alone.
    if (auto data = resource("Info", "plist"))
        if (auto value = ns::PropertyListSerialization::propertyListWithData(*data); value && value->asDictionary())
            info = *value->asDictionary();
    const ns::Dictionary app = ns::Bundle::mainBundle().infoDictionary();
    if (const std::string* v = stringAt(app, "CFBundleShortVersionString")) info["CFBundleShortVersionString"] = *v;
    if (const std::string* v = stringAt(app, "CFBundleVersion")) info["CFBundleVersion"] = *v;
    if (const std::string* v = stringAt(app, "CFBundleIdentifier")) info["VXMainBundleIdentifier"] = *v;
    info[kHistoryDictKey] = historyDict;
    info[kOriginalImagePathKey] = originalImagePath_;
    info[VXSaveHistoryToDocumentKey] = saveHistory;
    info[VXDeleteOrigResourcesKey] = removeOriginalCachedTextures;
    // Merged after the fixed entries, so an additional property with the same key replaces the
    // value set above.
    for (const auto& [key, value] : additionalProperties()) info[key] = value;

    std::optional<imageio::NSImage> picture;
    // An explicit thumbnail takes precedence over the preview. If it yields no bitmap, the preview
    // is not tried and the package has no thumbnail.
    if (quickLookThumbnail_) {
        if (auto bitmap = quickLookThumbnail_->CGImage()) picture = imageio::NSImage::withCGImage(bitmap);
    } else if (preview()) {
        picture = preview_;
    }
    std::optional<ns::Data> thumbnail = picture ? jpegRepresentation(*picture, 0.8) : std::nullopt;
    // The size is recorded only when the JPEG was really made, so the entry and the Thumbnail file
    // appear together.
    if (thumbnail) info[kQuickLookThumbnailSizeKey] = ns::stringFromSize({picture->width, picture->height});
    if (auto xml = ns::PropertyListSerialization::dataWithPropertyList(info)) contents->addRegularFile(*xml, kInfo);
    if (auto pkgInfo = resource(kPkgInfo, "")) contents->addRegularFile(*pkgInfo, kPkgInfo);
    if (thumbnail) contents->addRegularFile(*thumbnail, kThumbnail);
    documentFileWrapper_->addFileWrapper(contents);

    // Marks the level now in use as saved, after the package has been assembled.
    if (own)
        if (auto active = historyManager()) own->setLastSavedLevel(active->currentLevelOfHistory());
    return documentFileWrapper_;
}

bool VXDocument::readFromFileWrapper(const ns::FileWrapper& wrapper, const std::string& typeName,
                                     const std::optional<std::string>& replacement) {
    if (typeName != kPackageType) return false;
    // A package type stored as one flat file holds just the property list, and readFromData
    // handles that form.
    if (!wrapper.isDirectory()) return readFromData(wrapper.regularFileContents(), typeName);
    auto contents = wrapper.child(kContents);
    if (!contents || !contents->isDirectory()) return false;
    // Stays false unless a property list is parsed. The thumbnail further down is read even then,
    // so a preview can be set although the read fails.
    bool result = false;
    auto infoFile = contents->child(kInfo);
    std::optional<ns::Value> parsed;
    if (infoFile && infoFile->isRegularFile() && !infoFile->regularFileContents().empty())
        parsed = ns::PropertyListSerialization::propertyListWithData(infoFile->regularFileContents());
    if (parsed && parsed->asDictionary()) {
        const ns::Dictionary& info = *parsed->asDictionary();
        const ns::Dictionary* found = dictionaryAt(info, kHistoryDictKey);
        const ns::Dictionary historyDict = found ? *found : ns::Dictionary();
        // A document with no history yet, or a clear one, gets a new manager filled from the
        // package. One that already has steps keeps them, and the package's steps are added to the
        // active manager.
        if (!historyManager_ || historyManager_->isHistoryClear()) {
            if (auto manager = newHistoryManager()) {
                manager->applyHistoryDict(historyDict, false);
                setHistoryManager(manager);
            }
        } else if (auto active = historyManager()) {
            active->addHistoryStepsFromInfoDict(historyDict);
        }
        const std::string* originalPath = stringAt(info, kOriginalImagePathKey);
        result = true;
        if (auto history = contents->child(kHistory); history && history->isDirectory()) {
            const std::string historyPath = historyManager_ ? historyManager_->historyPath() : std::string();
            // Files are merged into the manager's folder, hence the need for a manager by this
            // point. An empty path or a failed merge makes the whole read return false, but the
            // remaining properties are still loaded.
            result = !historyPath.empty() && history->mergeToDirrectory(historyPath);
            // The host's picture takes the place of the cached original. It is copied after the
            // merge, which would otherwise put the stored file back. If the original "/a/p.jpg" is
            // cached as "1.jpg", the replacement is written to resources/1.jpg in the history
            // folder.
            if (replacement && originalPath && !historyPath.empty()) {
                for (const auto& [path, name] : cachedTextures(historyDict)) {
                    if (path != *originalPath) continue;
                    // The name comes from the file: one that is not a plain file name could put
                    // the copy outside the history folder.
                    if (!ns::path::isPlainFileName(name)) {
                        VXSLOG("skipping the cached original \"%s\": not a file name", name.c_str());
                        break;
                    }
                    const fs::path target = fs::path(historyPath) / kResources / name;
                    std::error_code ec;
                    fs::create_directories(target.parent_path(), ec);
                    auto copy = ns::FileWrapper::withPath(*replacement);
                    // A failed copy is only logged and does not change the result.
                    if (!copy || !copy->isRegularFile() || !copy->writeToPath(target.string()))
                        VXSLOG("cannot copy %s to %s", replacement->c_str(), target.c_str());
                    break;
                }
                // The stored merge is the old picture: loading would reopen it and the host's
                // image would never show. Dropped, the replacement is merged afresh.
                if (const auto merged = historyManager_->cachedInitialTexturePath()) {
                    std::error_code ec;
                    fs::remove(*merged, ec);
                    if (ec) VXSLOG("cannot remove the stored merge %s: %s", merged->c_str(), ec.message().c_str());
                }
            }
        }
        readAddtionalPropertiesInfo(info);
        if (originalPath && !originalPath->empty()) {
            // From here on the replacement counts as the original, even if no cached copy was
            // found for it. The URL held for the former path is dropped first, so it cannot
            // disagree with the new one.
            originalImagePath_ = replacement ? *replacement : *originalPath;
            originalImageURL_.reset();
            // Where the backslash is no separator for std::filesystem, filename() would return all
            // of "C:\pics\a.jpg", so Windows paths are split by hand.
            setOriginalImageName(isWinPath(originalImagePath_) ? lastWinPathComponent(originalImagePath_)
                                                               : fs::path(originalImagePath_).filename().string());
            setURL(ns::URL::fileURLWithPath(originalImagePath_), typeName);
        }
        // An absent entry leaves the optional as it was, so a later save can still fall back on
        // the user default.
        if (auto it = info.find(VXSaveHistoryToDocumentKey); it != info.end())
            needSaveFullHistory_ = it->second.boolValue();
        if (auto it = info.find(VXDeleteOrigResourcesKey); it != info.end())
            deleteOrigResources_ = it->second.boolValue();
    }
    if (auto thumbnail = contents->child(kThumbnail); thumbnail && thumbnail->isRegularFile() &&
                                                      !thumbnail->regularFileContents().empty()) {
        if (auto source = imageio::ImageSource::createWithData(thumbnail->regularFileContents()))
            if (auto picture = source->createImage(0)) preview_ = imageio::NSImage::withCGImage(picture);
    }
    return result;
}

bool VXDocument::readFromData(const ns::Data& data, const std::string& typeName) {
    // Other types report success here without anything being read, unlike in readFromFileWrapper,
    // which refuses them.
    if (typeName != kPackageType) return true;
    auto parsed = ns::PropertyListSerialization::propertyListWithData(data);
    if (!parsed || !parsed->asDictionary()) return false;
    const ns::Dictionary& info = *parsed->asDictionary();
    if (const std::string* path = stringAt(info, kOriginalImagePathKey)) {
        setURL(ns::URL::fileURLWithPath(*path), typeName);
    }
    // The flat form has no history folder to merge, so the new manager gets the dictionary alone.
    // A missing dictionary is passed on as an empty one.
    if (auto manager = newHistoryManager()) {
        const ns::Dictionary* found = dictionaryAt(info, kHistoryDictKey);
        manager->applyHistoryDict(found ? *found : ns::Dictionary(), false);
        setHistoryManager(manager);
    }
    return true;
}
