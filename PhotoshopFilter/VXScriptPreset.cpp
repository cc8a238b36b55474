/*
 * Exchanges the preset with the host's action system and manages the private folders that hold a
 * run's files. readScriptPreset takes the preset bytes and the dialog choice from the played
 * descriptor; writeScriptPreset stores the edited bytes in a new one. Each exchange folder carries
 * a stamp of the host process that made it, which lets a later run delete folders left by hosts
 * that are gone. Deletion is limited to real directories with the plug-in's prefix that belong to
 * the current user.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "PhotoshopFilter/VXFilterPlugin.h"

namespace vxfilter {

namespace {
constexpr DescriptorKeyID kPresetKey = PIFourCC("vxpr");
constexpr const char* kFolderPrefix = "CorvaneHDRPlugin-";

// TMPDIR counts only when absolute; otherwise /tmp is used. Trailing slashes go, so "/var/tmp//"
// becomes "/var/tmp", while a lone "/" stays.
std::string temporaryRoot() {
    const char* t = std::getenv("TMPDIR");
    std::string root = t && *t == '/' ? t : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Which process made a folder: its id and its start time (a recycled id starts later).
std::string processStamp(int pid) {
    // For a process that no longer exists the file does not open, stat stays empty and the stamp
    // is empty too.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields after its last ")" are plain.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    // Starts after the name, so the first word read is the state: from "812 (my app) S 1 ..." the
    // first pass of the loop gets "S" and the twentieth the start time.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // After the name: state is field 3 and the start time field 22.
    for (int i = 3; i <= 22; ++i) fields >> field;
    return fields ? std::to_string(pid) + " " + field : std::string();
}

constexpr const char* kOwnerFile = "host";

// lstat does not follow links, so a symbolic link to a directory is rejected.
bool ownedDirectory(const std::filesystem::path& folder) {
    struct stat st{};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}
}  // namespace

// mkdtemp replaces the six X characters in place, so pattern holds the real folder name
// afterwards.
std::string makeExchangeFolder() {
    std::string pattern = temporaryRoot() + "/" + kFolderPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    // The host that made it, so that a later run can tell a folder whose host was killed.
    std::ofstream(pattern + "/" + kOwnerFile) << processStamp(::getpid()) << "\n";
    return pattern;
}

void removeStaleExchangeFolders() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With the error code, an unreadable temporary folder ends the loop at once instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(temporaryRoot(), ec)) {
        const fs::path folder = entry.path();
        if (folder.filename().string().rfind(kFolderPrefix, 0) != 0 || !ownedDirectory(folder)) continue;
        std::ifstream in(folder / kOwnerFile);
        std::string stamp;
        std::getline(in, stamp);
        int pid = 0;
        // A folder without its owner yet is being made by a run right now.
        if (!in || std::sscanf(stamp.c_str(), "%d", &pid) != 1 || pid <= 0) continue;
        // An equal stamp means the host still runs. For a folder stamped "812 45210", a new
        // process 812 gives "812 99031" and a vanished one gives an empty string; both differ, and
        // the folder goes.
        if (processStamp(pid) == stamp) continue;
        // A failed removal is ignored, so one stubborn folder does not stop the sweep.
        std::error_code removeError;
        fs::remove_all(folder, removeError);
    }
}

// Takes the preset file's path and deletes its parent folder. An empty path has no parent with the
// prefix, so nothing happens.
void removeExchangeFolder(const std::string& presetPath) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(presetPath).parent_path();
    // Only a folder made here, owned by this user.
    if (folder.filename().string().rfind(kFolderPrefix, 0) != 0 || !ownedDirectory(folder)) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::string tempPresetPath(const std::string& folder) {
    uint8_t b[16];
    if (::getrandom(b, sizeof b, 0) != ssize_t(sizeof b)) return {};
    // Sets the version 4 and variant bits of a random UUID: 0x3C becomes 0x4C here, and 0xFF
    // becomes 0xBF in byte 8.
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return folder + "/" + text + ".vkp";
}

// Without a descriptor the defaults stand: no bytes, dialog shown. Once a reader has been opened,
// the descriptor is used up and a second call finds none.
OSErr readScriptPreset(ScriptPreset& preset) {
    preset.showDialog = true;
    preset.bytes.reset();
    FilterRecord* r = globals().record;
    PIDescriptorParameters* d = r->descriptorParameters;
    if (!d || !d->readDescriptorProcs || !d->descriptor) return noErr;
    ReadDescriptorProcs* procs = d->readDescriptorProcs;
    // The key list ends with 0.
    const DescriptorKeyID keys[] = {kPresetKey, 0};
    PIReadDescriptor reader = procs->openReadDescriptorProc(d->descriptor, keys);
    if (!reader) {
        preset.showDialog = d->playInfo == plugInDialogDisplay;
        return noErr;
    }
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    int32_t flags = 0;
    HandleProcs* handles = r->handleProcs;
    // Stops at the first foreign key or failed read; if the preset key comes twice, the later
    // value wins. Each alias handle is disposed of here once copied.
    while (procs->getKeyProc(reader, &key, &type, &flags)) {
        if (key != kPresetKey) break;
        Handle alias = nullptr;
        if (procs->getAliasProc(reader, &alias) != noErr || !alias) break;
        const int32_t size = handles->getSizeProc(alias);
        if (const char* p = handles->lockProc(alias, true)) {
            preset.bytes.emplace(p, p + std::max(size, 0));
            handles->unlockProc(alias);
        }
        handles->disposeProc(alias);
    }
    const OSErr closed = procs->closeReadDescriptorProc(reader);
    handles->disposeProc(d->descriptor);
    // Cleared so that writeScriptPreset does not dispose of the same handle again at the finish
    // step.
    d->descriptor = nullptr;
    preset.showDialog = d->playInfo == plugInDialogDisplay;
    return closed;
}

// Called from doFinish with the preset file's contents. A host without descriptor support counts
// as success, since there is nothing to record.
OSErr writeScriptPreset(const std::vector<uint8_t>& bytes) {
    FilterRecord* r = globals().record;
    PIDescriptorParameters* d = r->descriptorParameters;
    if (!d || !d->writeDescriptorProcs) return noErr;
    WriteDescriptorProcs* procs = d->writeDescriptorProcs;
    PIWriteDescriptor writer = procs->openWriteDescriptorProc();
    if (!writer) return errMissingParameter;
    HandleProcs* handles = r->handleProcs;
    Handle h = handles->newProc(int32_t(bytes.size()));
    // Stands as the result if the handle cannot be allocated; otherwise putAliasProc's code
    // replaces it.
    OSErr code = memFullErr;
    if (h) {
        if (char* p = handles->lockProc(h, true)) {
            std::memcpy(p, bytes.data(), bytes.size());
            handles->unlockProc(h);
        }
        code = procs->putAliasProc(writer, kPresetKey, h);
    }
    // The old descriptor must go before closeWriteDescriptorProc stores the new handle in the same
    // field, or it would leak.
    if (d->descriptor) handles->disposeProc(d->descriptor);
    d->descriptor = nullptr;
    procs->closeWriteDescriptorProc(writer, &d->descriptor);
    // The dialog is optional when the action is played.
    d->recordInfo = plugInDialogDontDisplay;
    // The alias handle is still ours after putAliasProc and is released once the writer is closed.
    if (h) handles->disposeProc(h);
    return code;
}

}  // namespace vxfilter
