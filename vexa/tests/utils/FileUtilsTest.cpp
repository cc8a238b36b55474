/*
 * Checks the path and file helpers against a temporary folder, and the folder lookups against
 * environment variables set for the test. The small helpers here prepare files, ages and
 * variables, then read back what is on disk, so a result is judged by the file system as well as
 * by the return value. Many calls take wide paths, which the tests make with widePath. The long
 * file system test is one sequence in which later steps use the files left by earlier ones, so its
 * order matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <regex>
#include <set>

#include <boost/filesystem.hpp>

#include <vexa/core/VexaContext.h>
#include <vexa/utils/Files/FileUtils.h>

#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {
// Replaces the contents if the file already exists.
void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

void setAge(const fs::path& p, int secondsAgo) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, because the pointer from getenv may not survive
        // the change. An unset variable leaves old_ empty, and the destructor then removes the
        // variable again.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    // Directory order is unspecified, so the names go into a set and can be compared directly.
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}
}  // namespace

TEST(FileUtils, PathDecomposition) {
    struct Case {
        const char* path;
        const char* extension;
        const char* name;
        const char* parent;
    };
    // The extension comes back in lower case without its dot, and only the last dot of the last
    // component counts: b.d/c has no extension. A leading dot counts too, so .hidden has an empty
    // name, while .. is taken as a name.
    const Case cases[] = {
        {"/a/photo.JPG", "jpg", "photo", "/a"},
        {"/a/archive.tar.gz", "gz", "archive.tar", "/a"},
        {"/a/README", "", "README", "/a"},
        {"/a/.hidden", "hidden", "", "/a"},
        {"/a/b/photo", "", "photo", "/a/b"},
        {"/a/b/c.txt", "txt", "c", "/a/b"},
        {"/a/b.d/c", "", "c", "/a/b.d"},
        {"c.txt", "txt", "c", ""},
        {"/a/..", "", "..", "/a"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vexa::getFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(vexa::getFileName(c.path), c.name) << c.path;
        EXPECT_EQ(vexa::getFileParentPath(c.path), c.parent) << c.path;
    }
    // The slash is added even when the first part already ends in one or is empty.
    EXPECT_EQ(vexa::appendPathWithString("/a/", "b"), "/a//b");
    EXPECT_EQ(vexa::appendPathWithString("", "b"), "/b");
}

TEST(FileUtils, FileSystemOperations) {
    vxtest::TempDir tmp;
    const fs::path d = tmp.path();
    const auto w = [](const fs::path& p) { return vexa::widePath(p.string()); };
    touch(d / "file.txt", "old");
    fs::create_directory(d / "sub");

    // Tests
    EXPECT_TRUE(vexa::fileExists((d / "sub").string()));
    EXPECT_FALSE(vexa::isDirectory((d / "file.txt").string()));
    EXPECT_FALSE(vexa::fileExists(std::wstring()));
    EXPECT_FALSE(vexa::fileExists((d / "none").string()));

    // ensureDir: one level only
    EXPECT_THROW(vexa::ensureDir((d / "x" / "y" / "z").string()), boost::filesystem::filesystem_error);
    // A plain file already holding the name is an error, not an existing folder.
    EXPECT_THROW(vexa::ensureDir((d / "file.txt").string()), boost::filesystem::filesystem_error);
    fs::create_directories(d / "x" / "y");
    EXPECT_TRUE(vexa::ensureDir((d / "x" / "y" / "z").string()));
    // The folder now exists from the call before, and that still counts as success.
    EXPECT_TRUE(vexa::ensureDir(w(d / "x" / "y" / "z")));

    // rmDir / rmFile
    EXPECT_TRUE(vexa::rmDir(w(d / "file.txt")));
    // Given a plain file, rmDir reports success but leaves the file in place.
    EXPECT_TRUE(fs::exists(d / "file.txt"));
    // x still holds y/z, so this also checks that the whole tree goes.
    EXPECT_TRUE(vexa::rmDir(w(d / "x")));
    EXPECT_FALSE(fs::exists(d / "x"));
    EXPECT_FALSE(vexa::rmFile(w(d / "none")));

    // CopyFileW replaces a file of the same name in the target folder
    touch(d / "sub" / "file.txt", "stale");
    EXPECT_TRUE(vexa::CopyFileW(w(d / "file.txt"), w(d / "sub")));
    EXPECT_EQ(readText(d / "sub" / "file.txt"), "old");
    EXPECT_FALSE(vexa::CopyFileW(w(d / "none"), w(d / "sub")));
    // The target has to be a folder; naming a file is refused.
    EXPECT_FALSE(vexa::CopyFileW(w(d / "file.txt"), w(d / "file.txt")));

    // RenameFile never replaces
    touch(d / "taken.txt", "keep");
    EXPECT_FALSE(vexa::RenameFile(w(d / "file.txt"), "taken.txt"));
    EXPECT_TRUE(fs::exists(d / "file.txt"));
    // The text "keep" has 4 bytes and file.txt has 3, so the size would reveal a replacement.
    EXPECT_EQ(fs::file_size(d / "taken.txt"), 4u);
    // A check that follows links would call this name free, since the link's target does not
    // exist; the rename must still be refused.
    fs::create_symlink(d / "nowhere", d / "dangling");
    EXPECT_FALSE(vexa::RenameFile(w(d / "file.txt"), "dangling"));
    EXPECT_TRUE(vexa::RenameFile(w(d / "file.txt"), "renamed.txt"));
    EXPECT_TRUE(fs::exists(d / "renamed.txt"));
    // The source was renamed two steps above, so there is nothing left to rename.
    EXPECT_FALSE(vexa::RenameFile(w(d / "file.txt"), "again.txt"));

    // GetFileLastWriteTime
    long t = -1;
    EXPECT_FALSE(vexa::GetFileLastWriteTime(w(d / "none"), t));
    // A failure leaves the caller's value untouched.
    EXPECT_EQ(t, -1);
    // Clock readings on both sides bracket the moment setAge uses, and the extra second each way
    // absorbs the rounding to whole seconds.
    const std::time_t before = std::time(nullptr);
    setAge(d / "renamed.txt", 3600);
    ASSERT_TRUE(vexa::GetFileLastWriteTime(w(d / "renamed.txt"), t));
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(t, before - 3600 - 1);
    EXPECT_LE(t, after - 3600 + 1);

    // iterateDir skips the dangling link and flags folders
    std::set<std::pair<std::string, bool>> seen;
    EXPECT_TRUE(vexa::iterateDir(w(d), [&](const std::wstring& n, bool isDir) { seen.insert({vexa::narrowPath(n), isDir}); }));
    EXPECT_EQ(seen, (std::set<std::pair<std::string, bool>>{{"sub", true}, {"renamed.txt", false}, {"taken.txt", false}}));
    // A plain file cannot be iterated, so the empty callback is not needed.
    EXPECT_FALSE(vexa::iterateDir(w(d / "taken.txt"), {}));
}

TEST(FileUtils, LeaveNLastFilesKeepsTheNewest) {
    struct Case {
        unsigned long keep;
        int files;
    };
    for (const Case c : {Case{9, 12}, Case{0, 3}, Case{5, 5}, Case{9, 0}}) {
        vxtest::TempDir tmp;
        for (int i = 0; i < c.files; ++i) {
            touch(tmp / ("f" + std::to_string(i)));
            // The ages step by 100 seconds, so the order does not depend on how fast the files
            // were created. With 12 files and keep 9, f0 to f8 stay and f9 to f11 go.
            setAge(tmp / ("f" + std::to_string(i)), 100 * (i + 1));  // f0 newest
        }
        fs::create_directory(tmp / "folder");
        // The folder is older than all the files, yet it must stay and must not use up one of the
        // places.
        setAge(tmp / "folder", 100000);
        vexa::LeaveNLastFilesInDstPath(c.keep, vexa::widePath(tmp.path().string()));
        std::set<std::string> expected{"folder"};
        for (int i = 0; i < std::min<int>(c.files, int(c.keep)); ++i) expected.insert("f" + std::to_string(i));
        EXPECT_EQ(names(tmp.path()), expected) << "keep " << c.keep << " of " << c.files;
    }
    vexa::LeaveNLastFilesInDstPath(0, L"/no/such/folder");  // absent: nothing happens
}

TEST(FileUtils, UserFoldersFollowTheEnvironment) {
    vxtest::TempDir tmp;
    const ScopedEnv home_("HOME", tmp.path().string());
    // Held in an optional so that it can be ended partway through the test.
    std::optional<ScopedEnv> tmpdir(std::in_place, "TMPDIR", (tmp.path() / "t/").string());
    const ScopedEnv config("XDG_CONFIG_HOME", (tmp.path() / "cfg").string());
    const std::string home = tmp.path().string();
    // The folder lookups run before user-dirs.dirs exists and so show the defaults under HOME; the
    // file written below then overrides them, with $HOME expanded.
    EXPECT_EQ(vexa::getDesktopFolder(), home + "/Desktop/");
    EXPECT_EQ(vexa::getDownloadsFolder(), home + "/Downloads/");
    EXPECT_EQ(vexa::osxGetDownloadsFolder(), home + "/Downloads/");
    fs::create_directory(tmp / "cfg");
    touch(tmp / "cfg" / "user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    EXPECT_EQ(vexa::osxGetDownloadsFolder(), home + "/Fetched/");

    const std::string a = vexa::getTemporaryFilePath("pic.tif");
    const std::string b = vexa::getTemporaryFilePath("pic.tif");
    EXPECT_NE(a, b);
    // The home path is escaped first, since a dot or plus in it would otherwise act as a pattern.
    // What follows is an upper-case UUID joined directly to the file name.
    const std::regex form(std::regex_replace(home, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          "/t/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}pic\\.tif");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    // Puts the outer TMPDIR back, so noTmpdir saves that value as the one to restore at the end.
    tmpdir.reset();
    const ScopedEnv noTmpdir("TMPDIR", "");
    // An rfind limited to position 0 is a test for a prefix.
    EXPECT_EQ(vexa::osxGetTemporaryFilePath("n").rfind("/tmp/", 0), 0u);
}

TEST(FileUtils, ContextRelativePaths) {
    testing::internal::CaptureStderr();
    // This query has to run before a context is installed in the process, as it expects an empty
    // result and a message.
    EXPECT_EQ(vexa::getBundleResourceFilePath("data.qlcdb"), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no start-up context"), std::string::npos);
    vexa::installVexaContext({"/base", "/res", {}, vexa::ApplicationContextCorvaneHDR});
    EXPECT_EQ(vexa::getBundleResourceFilePath("data.qlcdb"), "/res/data.qlcdb");
    EXPECT_EQ(vexa::getBundleResourceFolderPath("Luts"), "/res/Luts");
    EXPECT_EQ(vexa::getOSXApplicationSupportFolderPath("x"), "/base/x");
}

TEST(FileUtils, NonUtf8PathIsRefusedNotAltered) {
    EXPECT_THROW(vexa::widePath("/a/\xff\xfe.txt"), std::exception);
    // The two bytes of the accented letter must come back unchanged after passing through the wide
    // form.
    EXPECT_EQ(vexa::narrowPath(vexa::widePath("/a/f\xc3\xa9.txt")), "/a/f\xc3\xa9.txt");
}
