/*
 * Turns a host's command line into the state of one plug-in session: files, flags, preset and exit
 * status. Reading the arguments resets the earlier session, sorts each argument into file or flag,
 * and finally reads the preset file that the flags named. That file is also the way back, since a
 * document can be stored in it for the host. The exit status then moves with apply and cancel.
 * Handlers and the package extension outlive a reset, and the preset importer has to be set before
 * the arguments are read, because it is called during that reading.
 */
#include "Platform/VXServices/VXSPluginModeManager.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXSLogger.h"

namespace {

enum class Flag { PresetPath, OriginalName, ExportPresets, Automatic, Owner, PluginMode };

struct FlagInfo {
    Flag flag;
    bool takesValue;
    // Read only for Flag::Owner; the 0 in the other rows does not mean Lightroom.
    int64_t owner;
};

const std::map<std::string, FlagInfo>& flags() {
    static const std::map<std::string, FlagInfo> table = {
        {"-VXPresetPath", {Flag::PresetPath, true, 0}},
        {"-VXPluginOriginalImageName", {Flag::OriginalName, true, 0}},
        {"-VXExportPresets", {Flag::ExportPresets, true, 0}},
        {"-VXShouldProcessAutomatically", {Flag::Automatic, false, 0}},
        {"-VXLightroomPluginOwner", {Flag::Owner, false, VXSPluginModeManager::Lightroom}},
        {"-VXPhotoshopPluginOwner", {Flag::Owner, false, VXSPluginModeManager::Photoshop}},
        {"-VXElementsPluginOwner", {Flag::Owner, false, VXSPluginModeManager::PhotoshopElements}},
        {"-VXPluginMode", {Flag::PluginMode, false, 0}},
    };
    return table;
}

// A lone "-" is not a flag and is looked up as a path.
bool isFlag(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

}  // namespace

VXSPluginModeManager& VXSPluginModeManager::sharedManager() {
    static VXSPluginModeManager manager;
    return manager;
}

void VXSPluginModeManager::readArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program name. A null entry becomes an empty string, which then goes
    // through the file check like any other path.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    readArguments(args);
}

void VXSPluginModeManager::readArguments(const std::vector<std::string>& args) {
    // These three are set by the application, not by the host, so they are carried over the reset
    // below; every other field returns to its default, the Lightroom result path included. They
    // must be back in place before the loop, which needs the package extension, and before
    // readPreset, which calls the importer.
    auto importer = std::move(importer_);
    auto quit = std::move(quitHandler_);
    auto package = std::move(packageExtension_);
    *this = VXSPluginModeManager();
    importer_ = std::move(importer);
    quitHandler_ = std::move(quit);
    packageExtension_ = std::move(package);

    auto complain = [this](std::string message) {
        VXSLOG("%s", message.c_str());
        // Moved only after logging, since the log line still reads the text.
        messages_.push_back(std::move(message));
    };
    // A host waits for its image to come back over the path it gave; a document package is no
    // such image, so only a stand-alone run takes one. The flag may follow the files.
    const bool hosted = std::find(args.begin(), args.end(), "-VXPluginMode") != args.end();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!isFlag(a)) {
            bool dir = false;
            if (!ns::FileManager::defaultManager().fileExistsAtPath(a, &dir)) {
                complain("no such file, not opened: " + a);
                rejectedFiles_.push_back(a);
            } else if (dir && (hosted || !isDocumentPackage(a))) {
                complain("a folder, not an image file; not opened: " + a);
                rejectedFiles_.push_back(a);
            } else {
                files.push_back(a);
            }
            continue;
        }
        // Names must match exactly, including case.
        const auto it = flags().find(a);
        if (it == flags().end()) {
            complain("unknown option, ignored: " + a);
            continue;
        }
        const FlagInfo& info = it->second;
        std::string value;
        if (info.takesValue) {
            // A value never starts like an option: "-VXPresetPath -VXPluginMode" lacks its path.
            if (i + 1 >= args.size() || flags().count(args[i + 1])) {
                // The index stays on this flag, so the flag that follows is still read in its own
                // turn: "-VXPresetPath -VXPluginMode" reports the missing path and still turns
                // plug-in mode on.
                complain(a + " needs a value");
                continue;
            }
            // Steps over the value so that the loop does not take it for an image file.
            value = args[++i];
        }
        switch (info.flag) {
            case Flag::PresetPath: presetPath_ = value; break;
            case Flag::OriginalName: originalImageName_ = value; break;
            case Flag::ExportPresets: exportPresetsPath_ = value; break;
            case Flag::Automatic: automatic_ = true; break;
            // When several owner flags are given, the last one wins.
            case Flag::Owner: owner_ = info.owner; break;
            case Flag::PluginMode: pluginMode_ = true; break;
        }
    }
    // With a.tif, b.tif and c.tif, the image path is a.tif and the HDR list holds all three; with
    // a.tif alone the list stays empty. Rejected paths count for neither.
    if (!files.empty()) imagePath_ = files.front();
    if (files.size() >= 2) hdrPaths_ = files;
    // A host reads 0 as "edit accepted": until Apply has written the result, a plug-in run
    // ends with 1 and the host keeps its file.
    exitStatus_ = pluginMode_ ? 1 : 0;
    // Comes last because it needs the preset path, which may stand anywhere on the line.
    readPreset();
}

// The comparison is exact, case included, and while no extension is set no folder counts as a
// package.
bool VXSPluginModeManager::isDocumentPackage(const std::string& path) const {
    // The same comparison as the document controller's, which opens such a folder as a document.
    return !packageExtension_.empty() && ns::path::pathExtension(path) == packageExtension_;
}

// Takes the smart object data and the preset's identity out of the host's file. No path, or a path
// where nothing exists yet, is not an error and leaves no message; a file that is too large or
// holds no dictionary does.
void VXSPluginModeManager::readPreset() {
    if (presetPath_.empty() || !ns::FileManager::defaultManager().fileExistsAtPath(presetPath_)) return;
    const auto refuse = [this](const std::string& why) {
        const std::string message = "the preset file cannot be read: " + why;
        VXSLOG("%s", message.c_str());
        messages_.push_back(message);
    };
    constexpr uint64_t cap = ns::PropertyListSerialization::kMaxPresetBytes;
    // The presets' one cap, whatever the host put there: a larger file is refused unread.
    std::error_code ec;
    // If the size cannot be found, the check is passed over and the read below decides.
    if (const uint64_t size = std::filesystem::file_size(presetPath_, ec); !ec && size > cap)
        return refuse(presetPath_ + " is larger than a preset may be (" + std::to_string(size) + " bytes; at most " +
                      std::to_string(cap) + ")");
    ns::Error error;
    const auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(presetPath_, &error, cap);
    const ns::Dictionary* dict = value ? value->asDictionary() : nullptr;
    if (!dict) return refuse(error.message.empty() ? presetPath_ : error.message);
    const ns::Value* data = ns::find(*dict, kVXPluginSmartObjectDataKey);
    const ns::Value* uuid = ns::find(*dict, "uuid");
    const bool named = uuid && uuid->asString() && !uuid->asString()->empty();
    // Taken before the UUID check, so a file with data but no UUID fills the smart data and leaves
    // the preset ID empty. isValidConditionsForPSSmartObject relies on that empty ID.
    if (data && data->asData()) smartData_ = *data->asData();
    if (!named) return;
    presetID_ = *uuid->asString();
    const ns::Value* identifier = ns::find(*dict, kVXPresetIdentifierKey);
    // The name prefers the identifier stored in the dictionary and falls back to the file's own
    // name, both without extension: "Warm.preset" becomes "Warm".
    presetName_ = identifier && identifier->asString() && !identifier->asString()->empty()
                      ? ns::path::deletingPathExtension(*identifier->asString())
                      : ns::path::deletingPathExtension(ns::path::lastPathComponent(presetPath_));
    if (importer_) importer_(presetPath_, presetID_);
}

// Reads the present dictionary, replaces one key and writes the whole back, so the host's other
// entries survive. If the old content cannot be read as a dictionary, the new file holds the data
// alone.
bool VXSPluginModeManager::storeSmartPressetData(const ns::Data& data) {
    if (presetPath_.empty()) return false;
    constexpr uint64_t cap = ns::PropertyListSerialization::kMaxPresetBytes;
    ns::Dictionary dict;
    if (auto old = ns::PropertyListSerialization::propertyListWithContentsOfFile(presetPath_, nullptr, cap);
        old && old->asDictionary())
        dict = *old->asDictionary();
    dict[kVXPluginSmartObjectDataKey] = ns::Value(data);
    ns::Error error;
    const auto bytes = ns::PropertyListSerialization::dataWithPropertyList(ns::Value(dict), &error);
    if (!bytes) {
        VXSLOG("cannot write %s: %s", presetPath_.c_str(), error.message.c_str());
        return false;
    }
    // The file is read back within the presets' cap: one beyond it would be refused next time.
    if (bytes->size() > cap) {
        VXSLOG("the document is not kept in %s: %zu bytes, beyond the %llu bytes a preset file may hold",
               presetPath_.c_str(), bytes->size(), (unsigned long long)cap);
        return false;
    }
    if (!ns::FileManager::defaultManager().writeData(*bytes, presetPath_, true, &error)) {
        VXSLOG("cannot write %s: %s", presetPath_.c_str(), error.message.c_str());
        return false;
    }
    // Updated only after the write succeeded, so a failed store leaves the earlier data in memory.
    smartData_ = data;
    return true;
}

void VXSPluginModeManager::setPresetImporter(std::function<void(const std::string&, const std::string&)> importer) {
    importer_ = std::move(importer);
}

// The step that turns a plug-in run's 1 into 0; call it only once the result is written.
void VXSPluginModeManager::applyPluginMode() { exitStatus_ = 0; }

void VXSPluginModeManager::cancelEditImage() {
    // Set before the handler runs, so that a handler asking for exitStatus() also sees 1.
    exitStatus_ = 1;
    if (quitHandler_) quitHandler_(exitStatus_);
}

void VXSPluginModeManager::setQuitHandler(std::function<void(int)> handler) { quitHandler_ = std::move(handler); }
