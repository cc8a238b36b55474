/*
 * Unpacks archives into folders and packs folders into archives, with document versions of both
 * built on top. Unpacking makes two passes: the first lists and checks each entry against the
 * limits and naming rules, the second writes the files in the same order. Packing a document
 * builds the archive in the temporary folder, brings it beside the package and swaps the two.
 * Failures are logged and reported through the return value, with the half-written file or archive
 * removed.
 */
#include "VXCore/Helpers/VXZipArchiveHelper.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXServices/VXSLogger.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    bool directory = false;
    uint64_t size = 0;  // as the archive declares it
};

// A relative name of plain components: no root, no "..", no drive or backslash tricks.
bool isSafeEntryName(const std::string& name) {
    // The test for an empty name comes first, so that name[0] is a real character.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Components are compared whole, so "a/../b" is refused while "..a" passes. A trailing slash
    // just yields a last, empty part.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Unix mode bits of an entry made on a Unix system; 0 otherwise.
unsigned unixMode(const unz_file_info64& info) {
    // The version's high byte names the system that made the entry, 3 being Unix; there the upper
    // half of the external attributes holds the mode.
    return (info.version >> 8) == 3 ? unsigned(info.external_fa >> 16) : 0u;
}

// Runs through the whole directory before anything is written, so a refused archive leaves no
// files behind. out keeps the archive's order, which the extraction relies on.
bool listEntries(unzFile archive, const VXUnzipLimits& limits, std::vector<Entry>& out, std::string& why) {
    int status = unzGoToFirstFile(archive);
    uint64_t total = 0;
    while (status == UNZ_OK) {
        unz_file_info64 info;
        char name[4096];
        // A name that fills the buffer would be cut short without its terminator, so it counts as
        // unreadable.
        if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name) {
            why = "unreadable entry";
            return false;
        }
        if (out.size() >= limits.maxEntries) {
            why = "more than " + std::to_string(limits.maxEntries) + " entries";
            return false;
        }
        // Written as a subtraction because total plus a huge declared size could wrap around;
        // total never exceeds the limit, so the difference cannot. With a limit of 100 and 90
        // used, an entry of 11 is refused.
        if (info.uncompressed_size > limits.maxTotalBytes - total) {
            why = "more than " + std::to_string(limits.maxTotalBytes) + " bytes unpacked";
            return false;
        }
        total += info.uncompressed_size;
        Entry e{name, false, info.uncompressed_size};
        if (!isSafeEntryName(e.name)) {
            why = "entry outside the folder: " + e.name;
            return false;
        }
        if (S_ISLNK(unixMode(info))) {
            why = "link entry: " + e.name;
            return false;
        }
        e.directory = e.name.back() == '/';
        out.push_back(std::move(e));
        status = unzGoToNextFile(archive);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        why = "damaged archive";
        return false;
    }
    return true;
}

// No component between the folder and the entry may be a link, so that writing follows none.
bool noLinksOnTheWay(const fs::path& root, const fs::path& relative) {
    fs::path p = root;
    for (const auto& part : relative) {
        p /= part;
        std::error_code ec;
        // symlink_status looks at the link itself and not its target. A component that does not
        // exist yet passes.
        if (fs::is_symlink(fs::symlink_status(p, ec))) return false;
    }
    return true;
}

// The free space of the disk the folder is on (or would be on).
std::optional<uint64_t> availableSpace(fs::path folder) {
    std::error_code ec;
    while (!folder.empty() && !fs::exists(folder, ec)) folder = folder.parent_path();
    // A relative path without an existing ancestor ends up empty; the caller then goes on without
    // a space check.
    if (folder.empty()) return std::nullopt;
    const fs::space_info space = fs::space(folder, ec);
    if (ec) return std::nullopt;
    return uint64_t(space.available);
}

// Expects the archive to stand on the wanted entry. The data passes through a 64 KiB buffer, and a
// failure after the target is opened removes the partial file. why is filled only when the entry
// outgrows its declared size.
bool extractCurrent(unzFile archive, const fs::path& target, uint64_t declaredSize, std::string& why) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    std::error_code ec;
    fs::remove(target, ec);  // a file there is overwritten, never written through
    std::FILE* out = std::fopen(target.c_str(), "wb");
    bool ok = out != nullptr;
    std::vector<char> buffer(1 << 16);
    uint64_t written = 0;
    while (ok) {
        const int n = unzReadCurrentFile(archive, buffer.data(), unsigned(buffer.size()));
        if (n < 0) ok = false;
        if (n <= 0) break;
        // The declared sizes were what the limits checked: an entry may not grow past its own.
        written += uint64_t(n);
        if (written > declaredSize) {
            why = "larger than it declares";
            ok = false;
            break;
        }
        ok = std::fwrite(buffer.data(), 1, std::size_t(n), out) == std::size_t(n);
    }
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here.
    if (out && std::fclose(out) != 0) ok = false;
    if (unzCloseCurrentFile(archive) != UNZ_OK) ok = false;  // also the CRC check
    if (!ok) fs::remove(target, ec);
    return ok;
}

}  // namespace

bool VXZipArchiveHelper::unzipFileAtPath(const std::string& archivePath, const std::string& destination,
                                         const VXUnzipLimits& limits) {
    unzFile archive = unzOpen64(archivePath.c_str());
    if (!archive) {
        VXSLOG("cannot open the archive %s to extract into %s", archivePath.c_str(), destination.c_str());
        return false;
    }
    std::vector<Entry> entries;
    std::string why;
    bool ok = listEntries(archive, limits, entries, why);
    std::error_code ec;
    const fs::path root(destination);
    if (ok) {
        uint64_t declared = 0;
        // This sum cannot overflow, since listEntries has already held it to maxTotalBytes.
        for (const Entry& e : entries) declared += e.size;
        if (const auto space = availableSpace(root); space && declared > *space) {
            ok = false;
            why = std::to_string(declared) + " bytes to unpack, " + std::to_string(*space) + " free";
        }
    }
    if (ok) {
        fs::create_directories(root, ec);
        if (ec || fs::is_symlink(fs::symlink_status(root, ec))) {
            ok = false;
            why = "cannot make the folder";
        }
    }
    int status = ok ? unzGoToFirstFile(archive) : UNZ_OK;
    // The archive's cursor and i advance together, also on continue, so entries[i] describes the
    // current entry. After the last entry the status is end of list, but i ends the loop before it
    // is tested.
    for (std::size_t i = 0; ok && i < entries.size(); ++i, status = unzGoToNextFile(archive)) {
        if (status != UNZ_OK) {
            ok = false;
            why = "damaged archive";
            break;
        }
        const fs::path relative = fs::path(entries[i].name).lexically_normal();
        if (relative.empty() || relative == ".") continue;
        const fs::path target = root / relative;
        // A directory name ends in a slash and has no filename, so its whole path is checked. For
        // a file the parent is enough, because extractCurrent removes whatever stands at the
        // target itself.
        if (!noLinksOnTheWay(root, relative.has_filename() ? relative.parent_path() : relative)) {
            ok = false;
            why = "a link on the way to " + entries[i].name;
            break;
        }
        if (entries[i].directory) {
            fs::create_directories(target, ec);
            if (ec) ok = false, why = "cannot make " + target.string();
            continue;
        }
        // An error here is not tested: without the parent folder, opening the file in
        // extractCurrent fails and reports it.
        fs::create_directories(target.parent_path(), ec);
        std::string detail;
        if (!extractCurrent(archive, target, entries[i].size, detail))
            ok = false, why = "cannot extract " + entries[i].name + (detail.empty() ? "" : ": " + detail);
    }
    unzClose(archive);
    if (!ok) VXSLOG("cannot extract %s into %s: %s", archivePath.c_str(), destination.c_str(), why.c_str());
    return ok;
}

// Stores regular files under names relative to the folder, so folder/a/b.png becomes a/b.png.
// Empty directories leave no entry, and a folder that cannot be opened counts as a failure through
// ec.
bool VXZipArchiveHelper::zipFolder(const std::string& folder, const std::string& archivePath) {
    zipFile archive = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    if (!archive) {
        VXSLOG("cannot create the archive %s", archivePath.c_str());
        return false;
    }
    bool ok = true;
    std::error_code ec;
    std::vector<char> buffer(1 << 16);
    for (auto it = fs::recursive_directory_iterator(folder, ec); ok && !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_regular_file follows links, so a link to a file needs the second test to be left out.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::string name = fs::relative(it->path(), folder, ec).generic_string();
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 1) != ZIP_OK) {
            ok = false;
            break;
        }
        std::FILE* in = std::fopen(it->path().c_str(), "rb");
        ok = in != nullptr;
        while (ok) {
            const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
            if (n == 0) {
                // A read of zero bytes means either the end of the file or an error; only ferror
                // tells them apart.
                ok = !std::ferror(in);
                break;
            }
            ok = zipWriteInFileInZip(archive, buffer.data(), unsigned(n)) == ZIP_OK;
        }
        if (in) std::fclose(in);
        if (zipCloseFileInZip(archive) != ZIP_OK) ok = false;
    }
    if (ec) ok = false;
    // Closing writes the archive's central directory, without which it cannot be read, so a
    // failure here counts like a failed write.
    if (zipClose(archive, nullptr) != ZIP_OK) ok = false;
    if (!ok) {
        VXSLOG("cannot write the archive %s of %s", archivePath.c_str(), folder.c_str());
        fs::remove(archivePath, ec);
    }
    return ok;
}

bool VXZipArchiveHelper::zipDocumentAtURL(const ns::URL& url) {
    const std::string package = url.path();
    auto& fm = ns::FileManager::defaultManager();
    const std::string temporary =
        ns::path::appendingPathComponent(ns::FileManager::temporaryDirectory(), ns::uuidString());
    if (!zipFolder(package, temporary)) return false;
    // The archive is brought beside the package first, so that the swap is two renames on one disk.
    const std::string beside = package + "." + ns::uuidString() + ".zip";
    ns::Error error;
    // A rename cannot cross disks, so a copy is tried when the move fails.
    if (!fm.moveItemAtPath(temporary, beside, &error) && !fm.copyItemAtPath(temporary, beside, &error)) {
        VXSLOG("cannot bring the archive beside %s: %s", package.c_str(), error.message.c_str());
        fm.removeItemAtPath(temporary);
        return false;
    }
    // Clears the original after a copy; after a move there is nothing left under this name.
    fm.removeItemAtPath(temporary);
    // On the disk before it takes the package's name, then swapped in one step: a kill or a power
    // cut leaves the package or its archive under the name, never neither.
    if (!ns::FileManager::syncItemAtPath(beside, &error) || !ns::FileManager::replaceItemAtomically(package, beside, &error)) {
        VXSLOG("cannot put the archive at %s: %s", package.c_str(), error.message.c_str());
        fm.removeItemAtPath(beside);
        return false;
    }
    return true;
}

// Unpacks into a new, uniquely named temporary folder and leaves the archive in place. On failure
// the partly filled folder is removed; on success it stays, and removing it is up to the caller.
std::optional<ns::URL> VXZipArchiveHelper::unzipDocumentAtURL(const ns::URL& url, const VXUnzipLimits& limits) {
    ns::FileManager::recoverItemSetAside(url.path());
    const std::string folder = ns::path::appendingPathComponent(ns::FileManager::temporaryDirectory(), ns::uuidString());
    if (!unzipFileAtPath(url.path(), folder, limits)) {
        ns::FileManager::defaultManager().removeItemAtPath(folder);
        return std::nullopt;
    }
    return ns::URL::fileURLWithPath(folder);
}
