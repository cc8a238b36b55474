/*
 * Prepares and reads back the files that preset tests work on: copied resources, text, property
 * lists and zip archives. The text and property list writers create missing parent folders, while
 * writeZip needs its folder to exist already. Helpers that use ASSERT return early on failure, but
 * the calling test goes on unless it checks for that.
 */
#pragma once

#include <minizip/zip.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace vxtest {

namespace fs = std::filesystem;

// The application's shipped preset resources (document types and bundle templates), copied into
// the test's bundle folder; false without the repository (VX_SOURCE_DIR, set by ctest).
inline bool installPresetResources(const ScopedUserFolders& folders) {
    const char* source = std::getenv("VX_SOURCE_DIR");
    if (!source) return false;
    const fs::path from = fs::path(source) / "Resources";
    // These overloads throw on failure, so a missing resource ends the test with an exception, not
    // with false.
    fs::copy_file(from / "Info.plist", folders.resources() / "Info.plist", fs::copy_options::overwrite_existing);
    for (const char* sub : {"PresetBundleInfo", "DocumentBundleInfo"})
        fs::copy(from / sub, folders.resources() / sub, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return true;
}

inline void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writePlist(const fs::path& path, const ns::Value& value) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(value, path.string(), true));
}

// A missing file and a list that is not a dictionary both give an empty dictionary.
inline ns::Dictionary readPlist(const fs::path& path) {
    const auto v = ns::PropertyListSerialization::propertyListWithContentsOfFile(path.string());
    return v && v->asDictionary() ? *v->asDictionary() : ns::Dictionary();
}

// One entry of a test archive: a name, its bytes and whether it is a link.
struct ZipEntry {
    std::string name;
    std::string data;
    bool link = false;
};

inline void writeZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& e : entries) {
        zip_fileinfo info{};
        // The Unix mode goes into the upper 16 bits of the external attributes, and the 3 << 8
        // below marks the entry as made on Unix, so that readers look for it there. For a link,
        // data holds the target path.
        const unsigned mode = e.link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
        info.external_fa = uLong(mode) << 16;
        ASSERT_EQ(zipOpenNewFileInZip4(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                       0, 3 << 8, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, e.data.data(), unsigned(e.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

}  // namespace vxtest
