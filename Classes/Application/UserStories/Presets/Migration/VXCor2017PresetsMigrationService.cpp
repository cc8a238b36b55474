/*
 * Turns preset files and preset packs of the previous version into presets of this version. Loose
 * files are read by cor2017PresetsFromPaths, turned into layers by layerWithCor2017Preset and
 * handed to VXPresetHelpers one by one. A pack goes through unpackPack, which does the file work
 * and may run in the background, and then through storePack, which takes the same layer step on
 * the main thread. The dialog functions just gather paths and pass them to a completion, so
 * choosing and importing stay apart. Between calls only the user defaults remember anything: the
 * imported paths and whether the launch question was shown.
 */
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017PresetsMigrationService.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Presets/Migration/NSFileManager+Cor2017Presets.h"
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017EffectsMap.h"
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Preset.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Categories/NSFileManager+Additions.h"
#include "VXCore/Helpers/VXZipArchiveHelper.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXCore/Services/VXCoreInjectorService.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

const char* const kVXCor2017PresetPackPathExtension = "vxcorpack";
// Changing either key string would cut the code off from what is already stored: the imported
// paths would read as empty and the launch question would come up again.
const char* const kVXCor2017PresetMigtaitionLastImportedPathsKey = "kVXCor2017PresetMigtaitionLastImportedPathsKey";
const char* const kVXCor2017PresetMigraitionAlertWasShownKey = "kVXCor2017PresetMigraitionAlertWasShownKey";

namespace {

// Both files are looked for at the top of the unpacked pack and moved under the same names to the
// top of the group folder.
const char* const kPackInfoFile = "PresetsInfo.plist";
const char* const kPackIconFile = "icon@2x.png";

// Every pack is unpacked into a folder of its own that only this user may enter, so two imports
// never share one and a pack's name never chooses where the files land.
std::string freshUnpackFolder() {
    const std::string parent = ns::FileManager::privateTemporaryDirectory();
    // An empty result stands for failure here and below, and unpackPack stops on it.
    if (parent.empty()) return {};
    std::string folder = ns::path::appendingPathComponent(parent, "vxcorpack-XXXXXX");
    // mkdtemp overwrites the six X characters in the string's own buffer, so on success folder
    // holds the real path, ending for example in "vxcorpack-a1B2c3". The length stays the same, so
    // the string needs no adjusting.
    if (!::mkdtemp(folder.data())) {
        VXSLOG("cannot make a folder in %s: %s", parent.c_str(), std::strerror(errno));
        return {};
    }
    return folder;
}

// The result becomes a path component in unpackPack, so the stored name is used only when it is a
// string that passes isPlainFileName. Otherwise the name taken from the pack's URL is used, and
// that may be absent too.
std::optional<std::string> packGroupName(const std::string& unpacked, const std::optional<std::string>& baseName) {
    const auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        ns::path::appendingPathComponent(unpacked, kPackInfoFile));
    const ns::Value* name = info && info->asDictionary() ? ns::find(*info->asDictionary(), "GroupName") : nullptr;
    if (name && name->asString() && ns::path::isPlainFileName(*name->asString())) return *name->asString();
    return baseName;
}

// The group chooser lists a folder by the "GroupName" of its information file: a pack whose file
// lacks it (or has none) gets one naming the folder, so its presets are not imported out of sight.
void nameGroupFolder(const std::string& folder, const std::string& name) {
    const std::string infoPath = ns::path::appendingPathComponent(folder, kPackInfoFile);
    const auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile(infoPath);
    // Starts from what the file already holds, so its other keys survive the rewrite; a file that
    // cannot be read or whose root is no dictionary starts from an empty one.
    ns::Dictionary d = info && info->asDictionary() ? *info->asDictionary() : ns::Dictionary();
    const ns::Value* stored = ns::find(d, "GroupName");
    // A matching name leaves the file untouched. A stored name that packGroupName refused differs
    // from the folder's name and is replaced below. A failed write is logged and does not stop the
    // import.
    if (stored && stored->asString() && *stored->asString() == name) return;
    d.insert_or_assign("GroupName", name);
    if (!ns::PropertyListSerialization::writePropertyList(d, infoPath, true)) VXSLOG("cannot write %s", infoPath.c_str());
}

// A preset of this version may be a file or a folder with the extension; either counts as it is.
std::vector<std::string> presetsUnder(const std::string& path, const std::string& extension) {
    std::vector<std::string> out;
    // The extension is compared once more and the path checked on disk, so the result holds just
    // existing paths whose extension equals the given one exactly.
    for (std::string& p : NSFileManagerAdditions::filePathsInDirectory(path, {extension}))
        if (ns::path::pathExtension(p) == extension && ns::FileManager::defaultManager().fileExistsAtPath(p))
            out.push_back(std::move(p));
    return out;
}

// A pack read in full: its group, the folder made for it, and its presets (none when the folder
// was there already).
struct UnpackedPack {
    std::string group, folder;
    std::vector<std::shared_ptr<VXCor2017Preset>> presets;
};

// File work only, so it may run in the background; the unpacked files are gone when it returns.
std::optional<UnpackedPack> unpackPack(const ns::URL& url) {
    // No value means the pack failed; a value with an empty preset list means it was accepted with
    // nothing to store. Callers tell success by has_value alone.
    const auto baseName = VXPresetGroup::packFolderName(url);
    const std::string unpacked = freshUnpackFolder();
    // Checked before the cleanup object exists, so removal is never asked for with an empty path.
    if (unpacked.empty()) return std::nullopt;
    auto& fm = ns::FileManager::defaultManager();
    // The destructor runs on every return below, including the one after a failed unzip that may
    // have left some files behind. The presets are read into objects before that, so the result
    // needs nothing from the removed folder.
    struct Cleanup {
        std::string path;
        ~Cleanup() { ns::FileManager::defaultManager().removeItemAtPath(path); }
    } cleanup{unpacked};
    if (!VXZipArchiveHelper::unzipFileAtPath(url.path(), unpacked)) {
        VXSLOG("Error unarchive preset pack");
        return std::nullopt;
    }
    // Settled before anything is created in the presets folder, so a pack without a usable name
    // leaves no trace there.
    const auto group = packGroupName(unpacked, baseName);
    if (!group) {
        VXSLOG("the pack %s names no group folder", url.absoluteString().c_str());
        return std::nullopt;
    }
    // The group folder is a sibling of the user folder: with a user folder of /p/User and the
    // group Film it is /p/Film.
    UnpackedPack pack{*group, ns::path::appendingPathComponent(
                                  ns::path::deletingLastPathComponent(VXPresetGroup::userFolder()), *group), {}};
    // An existing folder returns with no presets, so storePack has nothing to do and importing a
    // pack a second time makes no duplicates. The test has to come before createDirectoryAtPath,
    // or each pack would look as if it were there already.
    if (fm.fileExistsAtPath(pack.folder)) return pack;
    if (!NSFileManagerAdditions::createDirectoryAtPath(pack.folder)) {
        VXSLOG("cannot make the group folder %s", pack.folder.c_str());
        return std::nullopt;
    }
    // Either file may be missing from the pack and is then skipped. The move comes before
    // nameGroupFolder, which reads the information file in its new place and adds to it.
    for (const char* file : {kPackIconFile, kPackInfoFile}) {
        const std::string from = ns::path::appendingPathComponent(unpacked, file);
        if (fm.fileExistsAtPath(from)) fm.moveItemAtPath(from, ns::path::appendingPathComponent(pack.folder, file));
    }
    nameGroupFolder(pack.folder, pack.group);
    // No refused list is passed, so presets that cannot be read are just logged and the pack still
    // counts as read.
    pack.presets = VXCor2017PresetsMigrationService::cor2017PresetsFromPaths(
        NSFileManagerCor2017Presets::cor2017PresetsPathsInDirectory(unpacked));
    return pack;
}

// On the main thread: the new presets' notifications reach the presets bar.
void storePack(const UnpackedPack& pack) {
    // A preset for which no layer can be made is skipped. The pack's group and folder go along
    // with each call, unlike the shorter call in doMigrationWithPaths.
    for (const auto& preset : pack.presets)
        if (const auto layer = VXCor2017PresetsMigrationService::layerWithCor2017Preset(*preset))
            VXPresetHelpers::createPresetWithName(layer->name(), pack.group, layer, std::nullopt, true, pack.folder);
}

}  // namespace

void VXCor2017PresetsMigrationService::migrateIfNeeded() {
    // The flag is tested here and not in migrate(), so calling migrate() directly can ask again.
    if (!migrationAlertWasShown()) migrate();
}

void VXCor2017PresetsMigrationService::migrate() {
    // The count is dropped and no refused list is given, so on this route unreadable files show up
    // in the log alone.
    checkNewPathsToImport([](const std::vector<std::string>& paths) { doMigrationWithPaths(paths); });
}

void VXCor2017PresetsMigrationService::checkNewPathsToImport(
    const std::function<void(const std::vector<std::string>&)>& completion) {
    const std::vector<std::string> found = newPresetsToImport();
    // Returns before the flag is saved, so a user who has no old presets yet can still be asked at
    // a later launch.
    if (found.empty()) return;
    // Asked once per user, whatever the answer.
    saveAlertWasShownFlag();
    // The flag is already stored when the alert opens, so quitting while it is on screen counts as
    // asked too. The alert comes first in the condition and is shown even without a completion.
    if (showFoundNewPresetsAlert() && completion) completion(found);
}

bool VXCor2017PresetsMigrationService::showFoundNewPresetsAlert() {
    ns::Alert alert;
    alert.messageText = vxLocalized("We’ve found custom presets in Corvane HDR 2017, would you like to import them?");
    // The order matters: Import is the second button, which is what the comparison below tests
    // for.
    alert.buttons = {vxLocalized("Cancel"), vxLocalized("Import")};
    return alert.runModal() == ns::AlertSecondButtonReturn;
}

std::vector<std::string> VXCor2017PresetsMigrationService::newPresetsToImport() {
    // Paths are compared as whole strings. With a.map and b.map found and a.map remembered, only
    // b.map is returned; a file that was moved or renamed counts as new, and one changed in place
    // does not.
    const std::vector<std::string> imported = lastImportedPaths();
    std::vector<std::string> out;
    for (std::string& path : NSFileManagerCor2017Presets::cor2017PresetsPaths())
        if (std::find(imported.begin(), imported.end(), path) == imported.end()) out.push_back(std::move(path));
    return out;
}

std::vector<std::string> VXCor2017PresetsMigrationService::lastImportedPaths() {
    std::vector<std::string> out;
    const auto stored = ns::UserDefaults::standardUserDefaults().arrayForKey(kVXCor2017PresetMigtaitionLastImportedPathsKey);
    // A missing key gives an empty list, and entries that are not strings are passed over.
    if (stored)
        for (const ns::Value& v : *stored)
            if (v.asString()) out.push_back(*v.asString());
    return out;
}

void VXCor2017PresetsMigrationService::saveImportedPaths(const std::vector<std::string>& paths) {
    // setObject replaces the stored array, so the earlier paths are read back and added after the
    // new ones. Repeats are kept: saving a over a, b stores a, a, b, which makes no difference to
    // the search in newPresetsToImport.
    ns::Array all;
    for (const std::string& p : paths) all.push_back(p);
    for (const std::string& p : lastImportedPaths()) all.push_back(p);
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setObject(kVXCor2017PresetMigtaitionLastImportedPathsKey, all);
    defaults.synchronize();
}

bool VXCor2017PresetsMigrationService::migrationAlertWasShown() {
    return ns::UserDefaults::standardUserDefaults().boolForKey(kVXCor2017PresetMigraitionAlertWasShownKey);
}

void VXCor2017PresetsMigrationService::saveAlertWasShownFlag() {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setBool(kVXCor2017PresetMigraitionAlertWasShownKey, true);
    defaults.synchronize();
}

std::vector<std::shared_ptr<VXCor2017Preset>> VXCor2017PresetsMigrationService::cor2017PresetsFromPaths(
    const std::vector<std::string>& paths, std::vector<VXPresetService::RefusedPreset>* refused) {
    std::vector<std::shared_ptr<VXCor2017Preset>> out;
    for (const std::string& path : paths) {
        // Made anew for each file, so a message from one file cannot be logged for the next.
        ns::Error error;
        if (auto preset = VXCor2017Preset::initWithPath(path, &error)) {
            out.push_back(std::move(preset));
        } else {
            VXSLOG("previous-version preset %s left out: %s", path.c_str(), error.message.c_str());
            // The log line carries the technical reason, while this list gets a general sentence
            // meant for the user. The returned presets keep the order of the paths but may be
            // fewer, so indexes need not match.
            if (refused) refused->push_back({path, vxLocalized("The preset is damaged or incomplete.")});
        }
    }
    return out;
}

std::shared_ptr<VXIPLayer> VXCor2017PresetsMigrationService::layerWithCor2017Preset(const VXCor2017Preset& preset) {
    auto layer = std::dynamic_pointer_cast<VXIPLayer>(VXCoreInjectorService::makeInstanceByProtocol("VXLayerProtocol"));
    // Also reached when the injector's object is of another class, since the cast then gives null.
    // Both callers skip such a preset.
    if (!layer) return nullptr;
    layer->setName(preset.name());
    // The workspace goes in first and the effect map then fills the layer. If the workspace cannot
    // be loaded, the map is applied to the layer as it was made.
    if (auto workspace = VXWorkspaceService::loadBundleWorkspaceWithIdentifier("default", nullptr))
        layer->setWorkspace(workspace);
    VXCor2017EffectsMap::applyCor2017Preset(preset, layer);
    return layer;
}

size_t VXCor2017PresetsMigrationService::doMigrationWithPaths(const std::vector<std::string>& paths,
                                                              std::vector<VXPresetService::RefusedPreset>* refused) {
    size_t made = 0;
    // All files are read before the first preset is created, and only presets really created are
    // counted.
    for (const auto& preset : cor2017PresetsFromPaths(paths, refused))
        if (const auto layer = layerWithCor2017Preset(*preset))
            made += VXPresetHelpers::createPresetWithName(layer->name(), layer, true) ? 1 : 0;
    // Stores all the given paths, refused ones included, so a damaged file is not offered again.
    // Paths picked in the open dialog come through here too and are remembered likewise.
    saveImportedPaths(paths);
    return made;
}

size_t VXCor2017PresetsMigrationService::copyC18PresetsWithPaths(const std::vector<std::string>& paths,
                                                                 std::vector<VXPresetService::RefusedPreset>* refused) {
    size_t copied = 0;
    for (const std::string& path : paths) {
        // Starts empty for each path, so a refusal never carries the reason of an earlier one.
        // With three paths of which one fails, the result is 2 and refused gains one entry.
        std::string reason;
        if (copyC18PresetWithPath(path, &reason))
            ++copied;
        else if (refused)
            refused->push_back({path, reason});
    }
    return copied;
}

bool VXCor2017PresetsMigrationService::copyC18PresetWithPath(const std::string& path, std::string* reason) {
    return VXPresetService::importPresetWithPath(path, reason);
}

void VXCor2017PresetsMigrationService::addCustomPresetPack(const std::optional<ns::URL>& url) {
    if (url) VXPresetService::processPresetPackWithURL(*url);
}

void VXCor2017PresetsMigrationService::showOpenDialogAndDoMigration() {
    showOpenDialog([](const std::vector<std::string>& cor2017Paths, const std::vector<std::string>& presetPaths) {
        // Both imports fill this one list. C++ leaves the order of the two operands of + open, so
        // refusals of either kind may come first; the report is a separate statement and sees the
        // full list. Three old files with one refused plus two copied presets report 4 added out
        // of 5.
        std::vector<VXPresetService::RefusedPreset> refused;
        const size_t added = doMigrationWithPaths(cor2017Paths, &refused) + copyC18PresetsWithPaths(presetPaths, &refused);
        VXPresetService::reportImportedPresets(added, cor2017Paths.size() + presetPaths.size(), refused);
    });
}

void VXCor2017PresetsMigrationService::showOpenDialog(
    const std::function<void(const std::vector<std::string>&, const std::vector<std::string>&)>& completion) {
    const std::string presetExtension = VXPresetConstants::presetFileExtension().value_or("vrp");
    ns::OpenPanel panel;
    panel.allowsMultipleSelection = true;
    panel.canChooseDirectories = true;
    panel.canChooseFiles = true;
    panel.allowedFileTypes = {kVXCor2017PresetPathExtension, presetExtension};
    // Cancelling ends here without calling the completion, so no report appears.
    if (panel.runModal() != ns::ModalResponseOK) return;
    std::vector<std::string> cor2017Paths, presetPaths;
    for (const std::string& chosen : panel.paths) {
        // Each choice is searched once for either kind, so a folder holding both adds to both
        // lists. When nothing is found, the completion still runs, with empty lists.
        for (std::string& p : NSFileManagerCor2017Presets::cor2017PresetsPathsInDirectory(chosen))
            cor2017Paths.push_back(std::move(p));
        for (std::string& p : presetsUnder(chosen, presetExtension)) presetPaths.push_back(std::move(p));
    }
    if (completion) completion(cor2017Paths, presetPaths);
}

void VXCor2017PresetsMigrationService::showPresetPakOpenDialogAndDoMigration() {
    showPresetPakOpenDialog([](const std::optional<ns::URL>& cor2017Pack, const std::optional<ns::URL>& pack) {
        // No branch is needed: both calls ignore an absent URL, so only the kind that was chosen
        // is imported.
        doMigrationPresetPackWithPath(cor2017Pack);
        addCustomPresetPack(pack);
    });
}

void VXCor2017PresetsMigrationService::showPresetPakOpenDialog(
    const std::function<void(const std::optional<ns::URL>&, const std::optional<ns::URL>&)>& completion) {
    const std::string packExtension = VXPresetConstants::presetPackFileExtension().value_or("vrpack");
    ns::OpenPanel panel;
    panel.allowedFileTypes = {kVXCor2017PresetPackPathExtension, packExtension};
    if (panel.runModal() != ns::ModalResponseOK || panel.paths.empty()) return;
    // The panel matches types without regard to case; the kinds are told apart exactly.
    const std::string& chosen = panel.paths.front();
    const std::string extension = ns::path::pathExtension(chosen);
    // An extension equal to neither string leaves both empty, and the completion is still called.
    std::optional<ns::URL> cor2017Pack, pack;
    if (extension == kVXCor2017PresetPackPathExtension) cor2017Pack = ns::URL::fileURLWithPath(chosen);
    if (extension == packExtension) pack = ns::URL::fileURLWithPath(chosen);
    if (completion) completion(cor2017Pack, pack);
}

void VXCor2017PresetsMigrationService::doMigrationPresetPackWithPath(const std::optional<ns::URL>& url) {
    if (!url) return;
    // QPointer turns null when the widget is destroyed, so a window closed during the background
    // work is noticed before its progress is ended.
    const QPointer<QWidget> window = VXEditorContext::documentWindow();
    if (window) VXProgress::beginProgressForWindow(window, vxLocalized("Loading..."));
    // url refers to the caller's object, which may be gone by the time the background block runs,
    // so the block captures this copy.
    const ns::URL pack = *url;
    ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Background).async([pack, window] {
        auto unpacked = unpackPack(pack);
        ns::MainQueue::async([pack, window, unpacked = std::move(unpacked)] {
            // Also true for a pack whose group folder existed before, so the user then sees the
            // success message.
            const bool added = unpacked.has_value();
            // Stored before the progress ends, so the sheet stays up while the presets are being
            // created.
            if (unpacked) storePack(*unpacked);
            if (window) VXProgress::endProgressForWindow(window);
            ns::Alert alert;
            if (added) {
                // The title comes from the file name and not from the group: "My%20Pack.vxcorpack"
                // is decoded and cut to "My Pack".
                const std::string name = ns::path::deletingPathExtension(ns::URL::percentDecode(pack.lastPathComponent()));
                alert.messageText = vxLocalized("'%@' has been successfully added.");
                // Replaces the first placeholder; a translation without one is shown as it is.
                if (const auto at = alert.messageText.find("%@"); at != std::string::npos) alert.messageText.replace(at, 2, name);
                alert.informativeText = vxLocalized("You can access these presets from the presets window.");
            } else {
                alert.messageText = vxLocalized("Oops. Something went wrong.");
                alert.informativeText = vxLocalized("The preset pack wasn't added to your collection") + "\n\n" +
                                        vxLocalized("Check if you have the right preset pack, try again or contact ") +
                                        VXPresetService::supportEmailAddress() + ".";
            }
            alert.buttons = {vxLocalized("OK")};
            alert.runModal();
            // runModal blocks, so this goes out after the alert is dismissed, whichever message it
            // showed.
            ns::NotificationCenter::defaultCenter().post(VXPresetPackDidAddNotification, nullptr);
        });
    });
}

bool VXCor2017PresetsMigrationService::addPresetPackWithContentOfURL(const ns::URL& url) {
    // The same two steps as the menu route, but on the calling thread and without progress or
    // alert. The caller has to be on the main thread because of storePack.
    const auto unpacked = unpackPack(url);
    if (unpacked) storePack(*unpacked);
    return unpacked.has_value();
}
