/*
 * Sends values and files through property list serialization and the file manager and compares
 * what comes back. In-memory cases turn a value into bytes and read them again, with roundTrip as
 * the shared path; file cases work inside a temporary folder made for the test. Failures are
 * checked through the ns::Error filled in by the call, often by its POSIX code. Two cases touch
 * state of the whole process: one lowers the file-size limit and must put it back before other
 * writes, the other resets the peak memory count and must read it before doing more work.
 */
#include <csignal>
#include <fstream>
#include <type_traits>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestData.h"

namespace {

using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::PropertyListSerialization;
using ns::Value;

// A value found in a dictionary that is gone by the next statement (one returned by value) is
// a copy: no pointer into it can be kept.
using FoundInTemporary = decltype(ns::find(std::declval<Dictionary>(), std::string()));
// Checked at compile time: a temporary dictionary gives an optional copy, while a const dictionary
// that lives on gives a pointer into itself. Changing either overload breaks the build, not a test
// run.
static_assert(std::is_same_v<FoundInTemporary, std::optional<Value>>);
static_assert(!std::is_convertible_v<FoundInTemporary, const Value*>);
static_assert(std::is_same_v<decltype(ns::find(std::declval<const Dictionary&>(), std::string())), const Value*>);

// Gives an empty Value when either step fails, so callers assert the kind before they dereference.
// EXPECT is used because ASSERT returns without a value and cannot stand in a function that
// returns one; the early return then keeps *data from being read when it is empty.
Value roundTrip(const Value& v) {
    ns::Error error;
    auto data = PropertyListSerialization::dataWithPropertyList(v, &error);
    EXPECT_TRUE(data) << error.message;
    if (!data) return {};
    auto back = PropertyListSerialization::propertyListWithData(*data, &error);
    EXPECT_TRUE(back) << error.message;
    return back ? *back : Value();
}

TEST(PropertyList, EveryKindRoundTripsAndKeepsItsKind) {
    // Some entries sit at an edge. -9007199254740993 is one past 2^53 in magnitude, so a trip
    // through a double would bring back -9007199254740992; INT64_MAX leaves no room for rounding
    // up.
    const Dictionary d{
        {"string", "héllo <&> \"quoted\""},
        {"empty", ""},
        {"integer", int64_t(-9007199254740993LL)},
        {"max", int64_t(INT64_MAX)},
        {"real", 0.1},
        {"float", 0.1f},  // the double it widens to must come back, not 0.1
        {"tiny", 1e-300},
        {"wholeReal", 3.0},
        {"true", true},
        {"false", false},
        {"data", Data{0, 1, 2, 0xfe, 0xff}},
        {"emptyData", Data{}},
        {"date", ns::Date(1700000000.0)},
        {"array", Array{1, "two", Array{}, Dictionary{}}},
        {"nested", Dictionary{{"a", Dictionary{{"b", Array{2.5f, false}}}}}},
    };
    const Value back = roundTrip(d);
    ASSERT_TRUE(back.asDictionary());
    EXPECT_EQ(back, Value(d));
    const Dictionary& b = *back.asDictionary();
    // The kinds are checked apart from equality, so the test does not depend on how Value compares
    // an integer 3 with a real 3.0.
    EXPECT_EQ(b.at("float").kind(), Value::Kind::Real);
    EXPECT_EQ(*b.at("float").asReal(), double(0.1f));
    EXPECT_EQ(b.at("wholeReal").kind(), Value::Kind::Real);
    EXPECT_EQ(b.at("integer").kind(), Value::Kind::Integer);
    EXPECT_EQ(b.at("true").kind(), Value::Kind::Bool);
}

TEST(PropertyList, DatesKeepTheirFractionInMemoryAndWholeSecondsOnDisk) {
    const ns::Date d(1700000000.75);
    EXPECT_DOUBLE_EQ(d.timeIntervalSinceReferenceDate(), 1700000000.75 - 978307200.0);
    const Value back = roundTrip(Array{d, ns::Date(-1.5)});
    ASSERT_TRUE(back.asArray());
    EXPECT_EQ(*back.asArray()->at(0).asDate(), ns::Date(1700000000.0));
    // The fraction is dropped downwards, not towards zero: -1.5 becomes -2, where truncation would
    // give -1. A time before the epoch thus moves to the earlier second, as 1700000000.75 does.
    EXPECT_EQ(*back.asArray()->at(1).asDate(), ns::Date(-2.0));
}

TEST(PropertyList, ValuesAPropertyListCannotHoldAreRefusedWithAClearError) {
    ns::Error error;
    EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(Dictionary{{"x", Value()}}, &error));
    EXPECT_NE(error.message.find("null"), std::string::npos);
    // An object wrapped in a Value has no property list form, even at the top level with no
    // container around it.
    EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(Value::object(std::make_shared<int>(1)), &error));
    // Cut off after a key: the key has no value, and neither the dictionary nor the plist element
    // is closed.
    const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>a</key>";
    EXPECT_FALSE(PropertyListSerialization::propertyListWithData(Data(garbage.begin(), garbage.end()), &error));
    EXPECT_FALSE(PropertyListSerialization::propertyListWithData(Data{}, &error));
}

TEST(PropertyList, KeyedArchiveUIDsAreWrittenOnlyWhenAsked) {
    // A UID is carried in memory as a dictionary with the one key kUIDKey. 300 does not fit in one
    // byte, so a writer that kept only the low byte would bring back 44.
    const Value uid = Dictionary{{PropertyListSerialization::kUIDKey, 300}};
    const Value archive = Dictionary{{"$top", Dictionary{{"root", uid}}}, {"$objects", Array{std::string("$null"), uid}}};
    const auto kept = PropertyListSerialization::binaryDataKeepingUIDsWithPropertyList(archive);
    ASSERT_TRUE(kept);
    // The reader that keeps UIDs turns them back into the same one-key dictionaries, so the whole
    // archive compares equal.
    EXPECT_EQ(PropertyListSerialization::binaryPropertyListKeepingUIDsWithData(*kept), archive);
    // Written as UIDs, the plain reader refuses them; written plainly they stay dictionaries.
    EXPECT_FALSE(PropertyListSerialization::propertyListWithData(*kept));
    const auto plain = PropertyListSerialization::binaryDataWithPropertyList(archive);
    ASSERT_TRUE(plain);
    EXPECT_EQ(PropertyListSerialization::propertyListWithData(*plain), archive);
}

TEST(PropertyList, EqualDictionariesBuiltInAnyOrderGiveOneMd5) {
    Dictionary a, b;
    const std::vector<std::pair<std::string, Value>> entries = {
        {"zeta", 1}, {"alpha", "x"}, {"mid", Dictionary{{"q", 1.5}, {"p", true}}}, {"data", Data{1, 2}}};
    for (const auto& [k, v] : entries) a.emplace(k, v);
    // The same entries go in backwards, so the bytes can match only if the output does not depend
    // on the order of insertion.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) b.emplace(it->first, it->second);
    const auto da = PropertyListSerialization::dataWithPropertyList(a);
    const auto db = PropertyListSerialization::dataWithPropertyList(b);
    ASSERT_TRUE(da && db);
    EXPECT_EQ(ns::md5Hex(*da), ns::md5Hex(*db));
    b["zeta"] = 2;
    EXPECT_NE(ns::md5Hex(*da), ns::md5Hex(*PropertyListSerialization::dataWithPropertyList(b)));
    // Known digests pin md5Hex itself. The comparisons above set its results only against each
    // other, and another hash that told the two inputs apart would pass them too.
    EXPECT_EQ(ns::md5Hex(std::string()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(ns::md5Hex(std::string("The quick brown fox jumps over the lazy dog")),
              "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(FileManager, AFailedAtomicWriteLeavesTheOldFileWhole) {
    vxtest::TempDir dir;
    const std::string path = (dir / "settings.plist").string();
    auto& fm = ns::FileManager::defaultManager();
    const Data old(1000, 'o');
    ASSERT_TRUE(fm.writeData(old, path, true));

    // A file-size limit makes the write of the larger contents fail half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored the write call fails with an error instead, which is what the file manager
    // has to report.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Copied so that the hard limit stays as it was: an unprivileged process may raise its soft
    // limit again only up to the hard one.
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ns::Error error;
    const bool wrote = fm.writeData(Data(100000, 'n'), path, true, &error);
    // Put back before the first expectation, since the limit holds for the whole process and would
    // also cut short a log or report written by the test run.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(error.domain, ns::POSIXErrorDomain);
    EXPECT_FALSE(error.message.empty());

    EXPECT_EQ(*fm.contentsAtPath(path), old);
    // Intact old contents are not enough: the folder must also list nothing beside the target once
    // the write has failed.
    EXPECT_EQ(*fm.contentsOfDirectoryAtPath(dir.path().string()), std::vector<std::string>{"settings.plist"});

    // Into a folder that does not exist: an error, and nothing made.
    EXPECT_FALSE(fm.writeData(old, (dir / "missing" / "x").string(), true, &error));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(FileManager, OnlyRegularFilesWithinTheirLimitAreRead) {
    vxtest::TempDir dir;
    auto& fm = ns::FileManager::defaultManager();
    const std::string fifo = (dir / "fifo.plist").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nobody writes: a blocking open would hang here
    // The link leads to a device that never reaches an end, so the kind of file has to be judged
    // by what the link points to, before reading.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.plist");
    const std::string big = (dir / "big.plist").string();
    std::ofstream(big).close();
    std::filesystem::resize_file(big, PropertyListSerialization::kMaxFileBytes + 1);  // sparse
    const std::string small = (dir / "small.plist").string();
    ASSERT_TRUE(PropertyListSerialization::writePropertyList(Dictionary{{"k", 1}}, small, true));

    struct Case {
        std::string path;
        int code;
    };
    // The code tells the two refusals apart: EINVAL for something that is not a regular file,
    // EFBIG for a regular file one byte over the cap.
    for (const Case& c : {Case{fifo, EINVAL}, Case{(dir / "zero.plist").string(), EINVAL}, Case{big, EFBIG}}) {
        ns::Error error;
        EXPECT_FALSE(PropertyListSerialization::propertyListWithContentsOfFile(c.path, &error)) << c.path;
        EXPECT_EQ(error.code, c.code) << c.path << ": " << error.message;
    }
    EXPECT_TRUE(PropertyListSerialization::propertyListWithContentsOfFile(small));
    ns::Error error;
    EXPECT_FALSE(fm.contentsAtPath(small, &error, 4));
    EXPECT_EQ(error.code, EFBIG);
    // The cap belongs to the property list reader. The file manager applies a limit only when the
    // caller passes one, as with the 4 bytes above, and otherwise returns the whole file.
    EXPECT_EQ(fm.contentsAtPath(big)->size(), PropertyListSerialization::kMaxFileBytes + 1);  // no limit asked
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The peak resident size of this process since the last reset, in bytes.
long long residentPeak() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel gives the figure in kB: from "VmHWM:   5120 kB" the text after the colon is
    // parsed, stoll skips the spaces and stops at the unit, and 5120 * 1024 gives 5242880. Without
    // such a line the result is -1, which the caller's check for a positive start catches.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}

TEST(PropertyList, AFileNearItsCapIsHeldAboutOnceWhileItIsRead) {
    // One datum of 40 MiB (a host's smart object), 54 MiB as XML: parsed inside the bytes read,
    // which go before the values are converted, the read holds the file and the datum at most
    // (1.7 times the file), not a second copy of the file beside them.
    vxtest::TempDir dir;
    const std::string path = (dir / "store.plist").string();
    const size_t datum = size_t(40) << 20;
    {
        Data blob(datum);
        // Fills the datum with varied bytes: the product is formed first, then shifted, and its
        // low eight bits are kept, so index 0 gives 0 and index 1 gives 187. The enclosing block
        // frees this buffer before the measurement.
        for (size_t i = 0; i < blob.size(); ++i) blob[i] = uint8_t(i * 2654435761u >> 13);
        ASSERT_TRUE(PropertyListSerialization::writePropertyList(Dictionary{{"Datum", blob}}, path, true));
    }
    const auto size = (long long)std::filesystem::file_size(path);
    ASSERT_LT(size, (long long)PropertyListSerialization::kMaxFileBytes);
    // The peak starts where the process is now (writing 5 to clear_refs resets it).
    std::ofstream("/proc/self/clear_refs") << "5";
    // The stream above is a temporary, so it has been flushed and closed by now. A named stream
    // could still hold the 5 in its buffer, and the old peak would be read.
    const long long before = residentPeak();
    const auto value = PropertyListSerialization::propertyListWithContentsOfFile(path);
    const long long grown = residentPeak() - before;
    // The dictionary belongs to value, which lives to the end of the test, so find gives a pointer
    // and the large datum is not copied.
    const ns::Value* data = value && value->asDictionary() ? ns::find(*value->asDictionary(), "Datum") : nullptr;
    ASSERT_TRUE(data && data->asData());
    EXPECT_EQ(data->asData()->size(), datum);
    ASSERT_GT(before, 0);
    // 2.1 times the file in whole numbers: above the 1.7 expected, below the 2.7 that a second
    // copy of the file would bring.
    EXPECT_LT(grown, size * 21 / 10) << "reading " << size << " bytes";
}
#endif

TEST(FileManager, PropertyListFilesAndFolders) {
    vxtest::TempDir dir;
    auto& fm = ns::FileManager::defaultManager();
    const std::string folder = (dir / "a" / "b").string();
    ASSERT_TRUE(fm.createDirectoryAtPath(folder, true));
    bool isDir = false;
    EXPECT_TRUE(fm.fileExistsAtPath(folder, &isDir));
    EXPECT_TRUE(isDir);
    const std::string file = folder + "/x.plist";
    ASSERT_TRUE(PropertyListSerialization::writePropertyList(Dictionary{{"k", 1}}, file, true));
    EXPECT_EQ(*PropertyListSerialization::propertyListWithContentsOfFile(file), Value(Dictionary{{"k", 1}}));
    // Moving a file onto itself must fail without losing it: the folder copy made next still has
    // to contain x.plist.
    EXPECT_FALSE(fm.moveItemAtPath(file, file));
    ASSERT_TRUE(fm.copyItemAtPath(folder, (dir / "copy").string()));
    EXPECT_TRUE(fm.fileExistsAtPath((dir / "copy" / "x.plist").string()));
    ASSERT_TRUE(fm.removeItemAtPath((dir / "a").string()));
    EXPECT_FALSE(fm.fileExistsAtPath(folder));
    ns::Error error;
    EXPECT_FALSE(PropertyListSerialization::propertyListWithContentsOfFile(file, &error));
    EXPECT_EQ(error.code, ENOENT);
}

}  // namespace
