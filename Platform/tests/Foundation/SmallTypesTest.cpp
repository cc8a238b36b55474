/*
 * Checks the small value types (geometry, transforms, paths, URLs, identifiers, formatters), then
 * user defaults, user folders and the file manager's temporary and background files. The value
 * cases compare results with fixed texts and numbers and share no state. Cases that use the user's
 * folders first create a ScopedUserFolders, which must outlive whatever stores its files there.
 * The background cases hold a write back with a promise, start readers, then release it, so a
 * result depends on the file manager's waiting and not on timing.
 */
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <numbers>
#include <regex>
#include <set>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Formatters.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

TEST(Geometry, TextsReadBackTheSameValues) {
    EXPECT_EQ(ns::stringFromSize({300, 200}), "{300, 200}");
    EXPECT_EQ(ns::stringFromSize({1.5, -0.25}), "{1.5, -0.25}");
    EXPECT_EQ(ns::stringFromRect(ns::Rect(1, 2, 3, 4)), "{{1, 2}, {3, 4}}");
    // Neither 2/3 nor 1e-7 survives a fixed, short number of decimals, so the text must carry
    // enough digits to give back the very same doubles.
    const ns::Size s{2.0 / 3.0, 1e-7};
    EXPECT_EQ(ns::sizeFromString(ns::stringFromSize(s)), s);
    EXPECT_EQ(ns::rectFromString("{{-1.5, 2}, {3e2, 4}}"), ns::Rect(-1.5, 2, 300, 4));
    // Parsing is lenient: a missing number counts as 0, and text with no numbers gives a zero
    // size, not an error.
    EXPECT_EQ(ns::pointFromString("{7}"), (ns::Point{7, 0}));
    EXPECT_EQ(ns::sizeFromString("nonsense"), (ns::Size{0, 0}));
    EXPECT_EQ(ns::Rect(0, 0, 10, 10).intersection(ns::Rect(5, 5, 10, 10)), ns::Rect(5, 5, 5, 5));
    EXPECT_TRUE(ns::Rect(0, 0, 10, 10).intersection(ns::Rect(20, 0, 1, 1)).isEmpty());
}

TEST(AffineTransform, StepsApplyBeforeTheCurrentTransformAndInvertBack) {
    ns::AffineTransform t;
    t.translateBy(10, 0);
    t.scaleBy(2);
    // The newest step acts on the point first: (1, 0) is scaled to (2, 0), then moved to (12, 0).
    // The other order would give (22, 0).
    EXPECT_EQ(t.transformPoint({1, 0}), (ns::Point{12, 0}));
    t.rotateByDegrees(90);
    const ns::Point p = t.transformPoint({1, 0});
    // The rotation now comes first: (1, 0) turns to (0, 1), scales to (0, 2) and moves to (10, 2).
    // A tolerance is needed because the cosine of 90 degrees in radians is not exactly 0 in
    // doubles.
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 2, 1e-12);
    ns::AffineTransform inv = t;
    ASSERT_TRUE(inv.invert());
    const ns::Point q = inv.transformPoint(p);
    EXPECT_NEAR(q.x, 1, 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);
    ns::AffineTransform singular;
    // A zero x scale flattens the plane onto a line, so the determinant is 0 and no inverse
    // exists.
    singular.scaleBy(0, 1);
    EXPECT_FALSE(singular.invert());
}

TEST(Path, ComponentsAndExtensions) {
    using namespace ns::path;
    EXPECT_EQ(lastPathComponent("/a/b.tar.gz/"), "b.tar.gz");
    EXPECT_EQ(pathExtension("/a/b.tar.gz"), "gz");
    // A leading dot marks a hidden file and does not start an extension.
    EXPECT_EQ(pathExtension("/a/.hidden"), "");
    EXPECT_EQ(deletingPathExtension("/a/b.state"), "/a/b");
    EXPECT_EQ(deletingLastPathComponent("/a"), "/");
    // A bare name has no parent and gives an empty text, while the parent of "/a" is the root
    // itself.
    EXPECT_EQ(deletingLastPathComponent("a"), "");
    EXPECT_EQ(appendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(appendingPathExtension("/a/b", "state"), "/a/b.state");
    // The "." is dropped, "b" and ".." cancel each other, and the trailing slashes go, which
    // leaves /a/c.
    EXPECT_EQ(standardize("/a/./b/../c//"), "/a/c");
    EXPECT_TRUE(isPlainFileName("a.state"));
    // Only the exact names "." and ".." are special; a name that merely begins with two dots is an
    // ordinary one.
    EXPECT_TRUE(isPlainFileName("..a"));
    // The last name is built with an explicit length of 3. Without it the text would end at the
    // null byte and become "a", a valid name, and the case would go untested.
    for (const std::string name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                   std::string("/"), std::string("a\0b", 3)})
        EXPECT_FALSE(isPlainFileName(name)) << name;
    const ns::URL u = ns::URL::fileURLWithPath("/tmp/a b/ü.jpg");
    // The URL text is percent-encoded by UTF-8 byte: the space becomes %20 and the ü two escapes,
    // C3 and BC. path() decodes them again.
    EXPECT_EQ(u.absoluteString(), "file:///tmp/a%20b/%C3%BC.jpg");
    EXPECT_EQ(u.path(), "/tmp/a b/ü.jpg");
    EXPECT_EQ(u.pathExtension(), "jpg");
    EXPECT_EQ(u.URLByDeletingLastPathComponent().path(), "/tmp/a b");
    EXPECT_TRUE(ns::URL::URLWithString("not a url").isEmpty());
}

TEST(Identifiers, UuidTextsAreUpperCaseAndFresh) {
    // The form of a random UUID: the third group starts with the version digit 4, and the fourth
    // with 8, 9, A or B for the variant.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string u = ns::uuidString();
        EXPECT_TRUE(std::regex_match(u, form)) << u;
        seen.insert(u);
    }
    // A set drops repeats, so a size of 100 means that no two texts were equal.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Formatters, NumbersAndDates) {
    ns::NumberFormatter f;
    f.setMaximumFractionDigits(2);
    EXPECT_EQ(f.stringFromNumber(1.005), "1");  // 1.005 is below 1.005 in binary
    // Two is the maximum number of fraction digits and the minimum is still 0, so 2.5 is not
    // padded to 2.50.
    EXPECT_EQ(f.stringFromNumber(2.5), "2.5");
    // -0.125 is exact in binary and so a true tie between -0.12 and -0.13. It goes to the even
    // digit, -0.12, where rounding half away from zero would give -0.13.
    EXPECT_EQ(f.stringFromNumber(-0.125), "-0.12");
    f.setUsesGroupingSeparator(true);
    f.setMinimumFractionDigits(2);
    EXPECT_EQ(f.stringFromNumber(1234567), "1,234,567.00");
    EXPECT_EQ(*f.numberFromString("1,234.5"), 1234.5);
    // The whole text must be a number; a valid start followed by other characters is refused, not
    // cut to 12.
    EXPECT_FALSE(f.numberFromString("12x"));
    ns::NumberFormatter p;
    p.setNumberStyle(ns::NumberFormatter::Style::Percent);
    EXPECT_EQ(p.stringFromNumber(0.255), "25.5%");

    ns::DateFormatter d;
    // Without this the expected text would depend on the time zone of the machine.
    d.setUTC(true);
    d.setDateFormat("yyyy-MM-dd'T'HH:mm:ss.SSS");
    const ns::Date date(1700000000.25);
    EXPECT_EQ(d.stringFromDate(date), "2023-11-14T22:13:20.250");
    // A fraction of .25 is exact in binary, so the date read back can be compared with plain
    // equality.
    EXPECT_EQ(*d.dateFromString("2023-11-14T22:13:20.250"), date);
    // Month 13 is refused, not carried over into January of the next year.
    EXPECT_FALSE(d.dateFromString("2023-13-14T22:13:20.250"));
}

// The start-up read a pointer into the bundle's info dictionary after that temporary was gone:
// looked up in a temporary, a value comes back as a copy, and a pointer cannot be taken.
TEST(Value, AValueFoundInATemporaryDictionaryIsACopy) {
    const auto make = [] { return ns::Dictionary{{"CFBundleName", "CorvaneHDR"}}; };
    static_assert(!std::is_convertible_v<decltype(ns::find(make(), "CFBundleName")), const ns::Value*>);
    static_assert(std::is_same_v<decltype(ns::find(std::declval<const ns::Dictionary&>(), "")), const ns::Value*>);
    const std::optional<ns::Value> name = ns::find(make(), "CFBundleName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->stringValue(), "CorvaneHDR");
    EXPECT_FALSE(ns::find(make(), "CFBundleVersion"));
}

TEST(UserDefaults, RegisteredValuesAnswerUntilSetAndSetValuesPersistPerSuite) {
    vxtest::ScopedUserFolders folders;
    {
        ns::UserDefaults defaults("TestSuite");
        defaults.registerDefaults({{"flag", true}, {"count", 3}});
        EXPECT_TRUE(defaults.boolForKey("flag"));
        EXPECT_EQ(defaults.integerForKey("count"), 3);
        defaults.setBool("flag", false);
        defaults.setObject("dict", ns::Dictionary{{"a", 1.5}});
        // A stored false must win over a registered true, so the lookup has to tell "set to false"
        // from "not set".
        EXPECT_FALSE(defaults.boolForKey("flag"));
        EXPECT_EQ(defaults.storePath(), (folders.configHome() / "TestSuite.plist").string());
    }
    // The first object is gone by now, so what this one answers has to come from the stored file.
    ns::UserDefaults again("TestSuite");
    EXPECT_FALSE(again.boolForKey("flag"));
    EXPECT_FALSE(again.objectForKey("count"));  // registered values are not stored
    EXPECT_EQ(again.dictionaryForKey("dict")->at("a"), ns::Value(1.5));
    again.removeObjectForKey("flag");
    EXPECT_FALSE(ns::UserDefaults("TestSuite").objectForKey("flag"));
    EXPECT_FALSE(ns::UserDefaults("OtherSuite").objectForKey("dict"));
    // The suite name becomes a file name, so one that would climb out of the folder gets an empty
    // store path.
    EXPECT_EQ(ns::UserDefaults("../escape").storePath(), "");
}

// Every write replaces the file by a new one (a new inode): the inode tells whether a call wrote.
TEST(UserDefaults, ABatchWritesOnceAtItsEndAndAnUnchangedValueIsNotWrittenAgain) {
    vxtest::ScopedUserFolders folders;
    ns::UserDefaults defaults("BatchSuite");
    const std::filesystem::path file = defaults.storePath();
    // Gives 0 when the file cannot be examined, so a missing file differs from the nonzero number
    // of a written one.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? uint64_t(st.st_ino) : uint64_t(0);
    };
    {
        const ns::UserDefaults::WriteBatch outer(defaults);
        defaults.setBool("first", true);
        defaults.synchronize();
        {
            const ns::UserDefaults::WriteBatch inner(defaults);
            defaults.setInteger("count", 2);
        }
        // Neither the end of the inner batch nor a synchronize call may write while the outer
        // batch is open; only the end of the outermost one does.
        defaults.synchronize();
        EXPECT_FALSE(std::filesystem::exists(file)) << "written before the batch ended";
        // Values set inside the batch are readable at once, although nothing is on disk yet.
        EXPECT_TRUE(defaults.boolForKey("first"));
        EXPECT_EQ(defaults.integerForKey("count"), 2);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(ns::UserDefaults("BatchSuite").boolForKey("first"));
    EXPECT_EQ(ns::UserDefaults("BatchSuite").integerForKey("count"), 2);
    const uint64_t written = inode();
    // Both keys get the values they already hold, so the inode must stay as it is; the change to 3
    // further down must then replace the file.
    defaults.setBool("first", true);
    defaults.setInteger("count", 2);
    EXPECT_EQ(inode(), written) << "an unchanged value was written again";
    defaults.setInteger("count", 3);
    EXPECT_NE(inode(), written);
    EXPECT_EQ(ns::UserDefaults("BatchSuite").integerForKey("count"), 3);
    // A batch that changes nothing writes nothing.
    const uint64_t before = inode();
    { const ns::UserDefaults::WriteBatch idle(defaults); defaults.setInteger("count", 3); }
    EXPECT_EQ(inode(), before);
}

TEST(UserFolders, FollowTheXdgVariables) {
    vxtest::ScopedUserFolders folders;
    EXPECT_EQ(ns::FileManager::applicationSupportDirectory(), folders.dataHome().string());
    EXPECT_EQ(ns::FileManager::defaultManager().containerPathForSecurityApplicationGroupIdentifier("group.x"),
              (folders.dataHome() / "group.x").string());
    // The identifier becomes a folder below the data folder, so one that leads out of it gives an
    // empty path.
    EXPECT_EQ(ns::FileManager::defaultManager().containerPathForSecurityApplicationGroupIdentifier("../x"), "");
    EXPECT_EQ(ns::Bundle::mainBundle().resourcePath(), folders.resources().string());
}

}  // namespace

TEST(FileManager, PrivateTemporaryFolderIsTheUsersAloneAndNamesAreTakenExclusively) {
    namespace fs = std::filesystem;
    const std::string folder = ns::FileManager::privateTemporaryDirectory();
    ASSERT_FALSE(folder.empty());
    // Masked to the nine permission bits, the mode must be exactly 0700: full rights for the
    // owner, none for group or others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(ns::FileManager::privateTemporaryDirectory(), folder);  // one per process

    const std::string file = (fs::path(folder) / "taken.tiff").string();
    // Clears a leftover of the same name, since the exclusive creation that follows fails on a
    // file that already exists.
    fs::remove(file);
    EXPECT_TRUE(ns::FileManager::createFileExclusively(file));
    ns::Error error;
    EXPECT_FALSE(ns::FileManager::createFileExclusively(file, &error));  // never reopened
    EXPECT_EQ(error.code, EEXIST);
    const std::string link = (fs::path(folder) / "link.tiff").string();
    fs::remove(link);
    fs::create_symlink(file, link);
    // The link's own name is taken, and that alone must make the call fail. Following it would end
    // up at the file it points to.
    EXPECT_FALSE(ns::FileManager::createFileExclusively(link));  // nor followed through a link
    fs::remove(link);
    fs::remove(file);

    // Gone (or opened up to others): a fresh one is made.
    fs::permissions(folder, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
    // The mode is now 0750, so the folder handed out before no longer passes and a different one
    // must come back.
    const std::string again = ns::FileManager::privateTemporaryDirectory();
    EXPECT_NE(again, folder);
    EXPECT_EQ(fs::status(again).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(folder);
}

// A folder of its own for the background writes, and the picture file they write there.
struct BackgroundWriteFolder {
    // The members are built in this order, each from the one before: the folder lies under the
    // root of folders, and path lies in folder. Moving them would read a member that is not yet
    // built.
    vxtest::ScopedUserFolders folders;
    std::string folder = (folders.root() / "resources").string();
    std::string path = folder + "/picture.bin";
    // Round brackets give 300000 bytes of value 7; braces would mean a list of elements.
    ns::Data bytes = ns::Data(300000, 7);
    // An EXPECT, because a constructor cannot hold an ASSERT, which works by returning from the
    // function.
    BackgroundWriteFolder() { EXPECT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(folder, true)); }
};

// A write whose bytes are still being made: readers of the file, or of its folder, wait for it;
// one whose bytes never come leaves nothing behind and lets its readers go.
TEST(FileManager, BackgroundWritesAreWaitedForByEveryReader) {
    namespace fs = std::filesystem;
    auto& files = ns::FileManager::defaultManager();
    const BackgroundWriteFolder place;
    const std::string &folder = place.folder, &path = place.path;
    const ns::Data& bytes = place.bytes;

    std::promise<void> release;
    // A shared future can be copied into the callable, which a plain one cannot.
    std::shared_future<void> released = release.get_future().share();
    std::promise<bool> outcome;
    files.writeDataInBackground(
        [&bytes, released]() -> std::optional<ns::Data> {
            released.wait();
            return bytes;
        },
        path, [&outcome](bool written) { outcome.set_value(written); });
    // The readers start while the bytes are held back.
    auto read = std::async(std::launch::async, [&] { return files.contentsAtPath(path); });
    auto listed = std::async(std::launch::async, [&] { return files.contentsOfDirectoryAtPath(folder); });
    // A reader may start on either side of this line; in both cases it must get the whole file or
    // the finished listing, never an absent or partial one.
    release.set_value();
    EXPECT_EQ(read.get(), bytes);
    EXPECT_EQ(listed.get(), std::vector<std::string>{"picture.bin"});
    EXPECT_TRUE(outcome.get_future().get());

    std::promise<bool> failed;
    const std::string never = folder + "/never.bin";
    files.writeDataInBackground([]() -> std::optional<ns::Data> { throw std::runtime_error("no memory"); }, never,
                                [&failed](bool written) { failed.set_value(written); });
    EXPECT_FALSE(files.fileExistsAtPath(never));
    // The exception thrown while making the bytes arrives here as false. The callback has to run
    // even then, or get would block for ever.
    EXPECT_FALSE(failed.get_future().get());
    EXPECT_TRUE(files.removeItemAtPath(folder));
    EXPECT_FALSE(fs::exists(folder));
}

// A file written as it is made: its readers wait for the whole of it, and a write that fails
// half way leaves the file that was there as it was.
TEST(FileManager, FilesWrittenInTheBackgroundAsTheyAreMadeAreWholeOrUntouched) {
    auto& files = ns::FileManager::defaultManager();
    const BackgroundWriteFolder place;
    const std::string &folder = place.folder, &path = place.path;
    const ns::Data& bytes = place.bytes;
    // Writes 150000 of the 300000 bytes, waits to be released, then gives up or writes the rest.
    // The result tells the file manager whether the temporary file may take the place of the
    // target.
    auto writePieces = [&bytes](const std::string& temporary, std::shared_future<void> released, bool failHalfWay) {
        std::ofstream out(temporary, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() / 2));
        // Pushes the first half out of the stream's buffer, so the temporary file really is partly
        // written during the wait.
        out.flush();
        released.wait();
        if (failHalfWay) return false;
        out.write(reinterpret_cast<const char*>(bytes.data() + bytes.size() / 2),
                  std::streamsize(bytes.size() - bytes.size() / 2));
        // Flushes before reporting, so that an error which shows only when the last bytes leave
        // the buffer also counts as a failure.
        return bool(out.flush());
    };
    // The order matters: the successful round creates the file which the failing round must then
    // leave as it was.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "written");
        // Made anew in each round, because a promise can be fulfilled only once.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<bool> outcome;
        files.writeFileInBackground([&, released, fails](const std::string& temporary) {
            EXPECT_NE(temporary, path);
            return writePieces(temporary, released, fails);
        }, path, [&outcome](bool written) { outcome.set_value(written); });
        auto read = std::async(std::launch::async, [&] { return files.contentsAtPath(path); });
        release.set_value();
        // The failing write comes after the whole one: the first file stays.
        EXPECT_EQ(read.get(), bytes);
        EXPECT_EQ(outcome.get_future().get(), !fails);
        EXPECT_EQ(files.contentsOfDirectoryAtPath(folder), std::vector<std::string>{"picture.bin"});
    }
    // One that throws half way is a failure too, and leaves nothing of its own behind.
    std::promise<bool> thrown;
    files.writeFileInBackground([&](const std::string& temporary) -> bool {
        // The unnamed stream closes at the end of this statement, so the partial file exists on
        // disk when the exception is thrown.
        std::ofstream(temporary, std::ios::binary) << "half";
        throw std::runtime_error("no room");
    }, path, [&thrown](bool written) { thrown.set_value(written); });
    EXPECT_FALSE(thrown.get_future().get());
    EXPECT_EQ(files.contentsAtPath(path), bytes);
    std::vector<std::string> names;
    // Reads the folder directly, not through the file manager, so a leftover that its listing
    // might omit would still show up.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"picture.bin"});
    EXPECT_TRUE(files.removeItemAtPath(folder));
}
