/*
 * Offers path and folder helpers over Boost.Filesystem, plus lookups of the home, download,
 * temporary and start-up context folders. Wide paths are converted to UTF-8 first, so both forms
 * end in the same file-system calls. Name and extension functions work on the text alone, while
 * folder lookups read the environment, the account database or the context at each call and cache
 * nothing.
 */
#include <vexa/utils/Files/FileUtils.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/locale/encoding_utf.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/VexaContext.h>
#include <Platform/Text/Text.h>

namespace bfs = boost::filesystem;

namespace vexa {

namespace {

bfs::path toPath(const std::wstring& path) { return bfs::path(narrowPath(path)); }

// A path ending in a slash has an empty last element.
std::string lastElement(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An unset variable and an empty one look the same to callers, which treat both as absent.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // The system may give no size hint (-1), hence the fallback. The entry's strings live in this
    // buffer, so the folder is copied out before it goes.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384u);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry; only the found pointer tells that
    // apart.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        home = found->pw_dir;
    return home;
}

// Returns empty rather than the bare suffix, which would name a folder at the file-system root.
std::string inHome(const char* sub) {
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + sub;
}

// XDG_DOWNLOAD_DIR from the user-dirs file: a line XDG_DOWNLOAD_DIR="$HOME/Downloads" or
// with an absolute path.
std::string xdgDownloadDir(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like a missing one.
    if (config.empty() || config.front() != '/') config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOWNLOAD_DIR=";
    while (std::getline(in, line)) {
        // The key must open the line, so commented-out settings are passed over.
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Replaces the five characters of $HOME: with home /home/me, "$HOME/Downloads" becomes
        // /home/me/Downloads.
        if (value.starts_with("$HOME")) value = home + value.substr(5);
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        // The first absolute value wins; a relative one is skipped and the search goes on. Empty
        // at the end lets the caller choose its default.
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

// The member pointer selects which context folder is used, so the resource and base lookups share
// one check for a missing context.
std::string contextRelative(const std::string SVexaContext::*folder, const std::string& name, const char* caller) {
    const auto context = getVexaContext();
    if (!context) {
        writeDiagnostic(std::string(caller) + ": no start-up context yet; cannot resolve '" + name + "'");
        return {};
    }
    return (*context).*folder + "/" + name;
}

}  // namespace

// Strict: a path that is not valid UTF-8 throws rather than turning into another path.
std::wstring widePath(const std::string& path) {
    return boost::locale::conv::utf_to_utf<wchar_t>(path, boost::locale::conv::stop);
}
std::string narrowPath(const std::wstring& path) {
    return boost::locale::conv::utf_to_utf<char>(path, boost::locale::conv::stop);
}

// The empty path is answered without asking the file system.
bool fileExists(const std::string& path) { return !path.empty() && bfs::exists(bfs::path(path)); }
bool fileExists(const std::wstring& path) { return fileExists(narrowPath(path)); }
bool isDirectory(const std::string& path) { return !path.empty() && bfs::is_directory(bfs::path(path)); }

std::string getFileExtension(const std::string& path) {
    const std::string element = lastElement(path);
    // Here the dots are the whole name, not the start of an extension.
    if (element == "." || element == "..") return {};
    const auto dot = element.find_last_of('.');
    if (dot == std::string::npos) return {};
    return text::lowerCase(element.substr(dot + 1));
}

std::string getFileParentPath(const std::string& path) { return bfs::path(path).parent_path().string(); }

std::string getFileName(const std::string& path) {
    const std::string element = lastElement(path);
    if (element == "." || element == "..") return element;
    // Without a dot, find_last_of gives npos and substr keeps the whole element. For ".hidden" the
    // dot is at 0, so the name is empty.
    return element.substr(0, element.find_last_of('.'));
}

std::string appendPathWithString(const std::string& a, const std::string& b) { return a + "/" + b; }

std::string getDesktopFolder() { return inHome("/Desktop/"); }
std::string getDownloadsFolder() { return inHome("/Downloads/"); }

std::string osxGetDownloadsFolder() {
    const std::string home = homeFolder();
    if (home.empty()) return {};
    // The configured value comes back without trailing slashes, so the one added below is not
    // doubled.
    std::string folder = xdgDownloadDir(home);
    if (folder.empty()) folder = home + "/Downloads";
    return folder + "/";
}

std::string getTemporaryFilePath(std::string fileName) { return osxGetTemporaryFilePath(fileName.c_str()); }

// Only composes the path; nothing is created on disk. A null name leaves the UUID alone as the
// last element.
std::string osxGetTemporaryFilePath(const char* fileName) {
    std::string folder = environment("TMPDIR");
    if (folder.empty()) folder = "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string uuid = text::upperCase(boost::uuids::to_string(boost::uuids::random_generator()()));
    // The root already ends in the separator.
    return (folder == "/" ? folder : folder + "/") + uuid + (fileName ? fileName : "");
}

std::string getBundleResourceFolderPath(std::string name) {
    return contextRelative(&SVexaContext::resourcePath, name, "getBundleResourceFolderPath");
}
std::string getBundleResourceFilePath(std::string name) {
    return contextRelative(&SVexaContext::resourcePath, name, "getBundleResourceFilePath");
}
std::string getOSXApplicationSupportFolderPath(std::string name) {
    return contextRelative(&SVexaContext::basePath, name, "getOSXApplicationSupportFolderPath");
}

bool ensureDir(const std::string& path) {
    const bfs::path p(path);
    // Tested first because create_directory returns false for a folder that already exists, which
    // counts as success here.
    if (bfs::is_directory(p)) return true;
    return bfs::create_directory(p);
}
bool ensureDir(const std::wstring& path) { return ensureDir(narrowPath(path)); }

bool rmDir(const std::wstring& path) {
    const bfs::path p = toPath(path);
    if (!bfs::is_directory(p)) return true;
    // remove_all returns the number of entries deleted, so 0 means that the folder vanished after
    // the test.
    return bfs::remove_all(p) > 0;
}

bool rmFile(const std::wstring& path) {
    const bfs::path p = toPath(path);
    if (!bfs::exists(p)) return false;
    return bfs::remove(p);
}

bool iterateDir(const std::wstring& path, const std::function<void(const std::wstring&, bool)>& callback) {
    const bfs::path p = toPath(path);
    if (!bfs::is_directory(p)) return false;
    for (const bfs::directory_entry& entry : bfs::directory_iterator(p)) {
        // Follows links, so a link to a folder is reported as a folder and a dangling link counts
        // as not existing and is skipped.
        const bfs::file_status status = bfs::status(entry.path());
        if (!bfs::exists(status) || !callback) continue;
        // Passes the bare name, not the path. A name that is not valid UTF-8 makes widePath throw,
        // which ends the listing.
        callback(widePath(entry.path().filename().string()), bfs::is_directory(status));
    }
    return true;
}

void LeaveNLastFilesInDstPath(unsigned long count, const std::wstring& path) {
    const bfs::path p = toPath(path);
    if (!bfs::is_directory(p)) return;
    // Times are read once up front, so the sort works on fixed values even if files are written
    // meanwhile.
    std::vector<std::pair<std::time_t, bfs::path>> files;
    for (const bfs::directory_entry& entry : bfs::directory_iterator(p))
        if (bfs::is_regular_file(bfs::status(entry.path())))
            files.emplace_back(bfs::last_write_time(entry.path()), entry.path());
    if (files.size() <= count) return;
    // Newest first, so the files to delete are those from index count on: with 5 files and a count
    // of 3, indices 3 and 4 go. Among equal times the order is unspecified.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = count; i < files.size(); ++i) bfs::remove(files[i].second);
}

bool CopyFileW(const std::wstring& source, const std::wstring& targetFolder) {
    const bfs::path from = toPath(source);
    const bfs::path folder = toPath(targetFolder);
    if (!bfs::exists(from)) return false;
    if (!bfs::is_directory(folder)) return false;
    // Without overwrite_existing, a file of the same name in the folder would make the copy throw.
    bfs::copy_file(from, folder / from.filename(), bfs::copy_options::overwrite_existing);
    return true;
}

bool GetFileLastWriteTime(const std::wstring& path, long& time) {
    const bfs::path p = toPath(path);
    if (!bfs::exists(p)) return false;
    time = long(bfs::last_write_time(p));
    return true;
}

bool RenameFile(const std::wstring& path, const std::string& newName) {
    const bfs::path from = toPath(path);
    if (!bfs::exists(from)) return false;
    const bfs::path target = from.parent_path() / newName;
    // A POSIX rename silently replaces an existing target file, so the name is checked first;
    // symlink_status looks at the link itself, not at what it points to.
    if (bfs::exists(bfs::symlink_status(target))) return false;  // not even a dangling link is replaced
    bfs::rename(from, target);
    return true;
}

}  // namespace vexa
