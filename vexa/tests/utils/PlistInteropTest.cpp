// Property lists against an independent implementation of both forms: Python's plistlib.
// The fixtures in tests/data/plist were written by plistlib (make_fixtures.py there); where
// python3 is installed, plistlib also reads what this library writes.
#include <vexa/utils/Plist/Plist.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "support/TestData.h"

namespace fs = std::filesystem;
using Plist::Array;
using Plist::Dictionary;

namespace {

// The first place where `found` differs from `expected` (types strictly, reals bit for
// bit), or an empty text.
std::string difference(const boost::any& expected, const boost::any& found, const std::string& where = "root") {
    // Types are compared first, so the casts below can't throw; an int 1 against a long long 1 is
    // already a difference. The recursion extends `where` on its way down, so a report names the
    // exact spot, such as root["nested"][0].
    const std::type_info& t = expected.type();
    if (t != found.type()) return where + ": " + t.name() + " expected, " + found.type().name() + " found";
    if (t == typeid(Dictionary)) {
        const auto& e = boost::any_cast<const Dictionary&>(expected);
        const auto& f = boost::any_cast<const Dictionary&>(found);
        // Equal sizes matter because the loop only looks up expected keys. Together they prove
        // that both dictionaries hold the same keys, and an extra key in `found` can't slip
        // through.
        if (e.size() != f.size()) return where + ": " + std::to_string(e.size()) + " entries expected, " + std::to_string(f.size()) + " found";
        for (const auto& [key, value] : e) {
            const auto hit = f.find(key);
            if (hit == f.end()) return where + ": key \"" + key + "\" missing";
            if (std::string d = difference(value, hit->second, where + "[\"" + key + "\"]"); !d.empty()) return d;
        }
        return {};
    }
    if (t == typeid(Array)) {
        const auto& e = boost::any_cast<const Array&>(expected);
        const auto& f = boost::any_cast<const Array&>(found);
        if (e.size() != f.size()) return where + ": " + std::to_string(e.size()) + " elements expected, " + std::to_string(f.size()) + " found";
        for (size_t i = 0; i < e.size(); ++i)
            if (std::string d = difference(e[i], f[i], where + "[" + std::to_string(i) + "]"); !d.empty()) return d;
        return {};
    }
    auto mismatch = [&](const std::string& e, const std::string& f) { return where + ": " + e + " expected, " + f + " found"; };
    if (t == typeid(double)) {
        const double e = boost::any_cast<double>(expected), f = boost::any_cast<double>(found);
        // The bytes are compared because == calls 0.0 and -0.0 equal and would hide a lost sign.
        if (std::memcmp(&e, &f, sizeof e) == 0) return {};
        char te[32], tf[32];
        // Seventeen significant digits tell any two different finite doubles apart: 0.1 + 0.2
        // shows as 0.30000000000000004 and 0.3 as 0.29999999999999999. The longest such text has
        // 24 characters, so 32 are enough.
        std::snprintf(te, sizeof te, "%.17g", e);
        std::snprintf(tf, sizeof tf, "%.17g", f);
        return mismatch(te, tf);
    }
    if (t == typeid(long long)) {
        const long long e = boost::any_cast<long long>(expected), f = boost::any_cast<long long>(found);
        return e == f ? std::string() : mismatch(std::to_string(e), std::to_string(f));
    }
    if (t == typeid(std::string)) {
        const auto& e = boost::any_cast<const std::string&>(expected);
        const auto& f = boost::any_cast<const std::string&>(found);
        return e == f ? std::string() : mismatch("\"" + e + "\"", "\"" + f + "\"");
    }
    if (t == typeid(bool)) return boost::any_cast<bool>(expected) == boost::any_cast<bool>(found) ? std::string() : mismatch("a bool", "the other");
    if (t == typeid(Plist::Date)) {
        const auto& e = boost::any_cast<const Plist::Date&>(expected);
        const auto& f = boost::any_cast<const Plist::Date&>(found);
        return e == f ? std::string() : mismatch(e.timeAsXMLConvention(), f.timeAsXMLConvention());
    }
    if (t == typeid(std::vector<char>))
        return boost::any_cast<const std::vector<char>&>(expected) == boost::any_cast<const std::vector<char>&>(found)
                   ? std::string()
                   : mismatch("data", "other data");
    // A type without a branch above counts as a difference, even when both sides have it, so a new
    // kind of value can't pass uncompared.
    return where + ": no comparison for " + t.name();
}

// A file that can't be opened gives an empty vector and no error of its own.
std::vector<char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same call takes XML and binary input; readPlist tells them apart by the bytes. Its
// exceptions pass through to the caller.
boost::any decode(const std::vector<char>& bytes) {
    boost::any value;
    Plist::readPlist(bytes.data(), (long long)bytes.size(), value);
    return value;
}

std::vector<char> encode(const boost::any& value, bool binary) {
    std::vector<char> out;
    if (binary)
        Plist::writePlistBinary(out, value);
    else
        Plist::writePlistXML(out, value);
    return out;
}

void writeFile(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    // The stream is flushed and closed when `out` goes out of scope, so a Python process started
    // afterwards sees the whole file.
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Takes year, month, day and reorders them for the constructor, which wants month, day, year. With
// the final true, the fields appear unchanged in the date's "Z" text.
Plist::Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Plist::Date(month, day, year, hour, minute, second, true);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// `name` is the stem of the fixture's files: "reals" stands for reals.xml.plist and
// reals.binary.plist.
struct Fixture {
    const char* name;
    boost::any value;
};

// The values of make_fixtures.py, as the readers must produce them.
std::vector<Fixture> fixtures() {
    using S = std::string;
    const double inf = std::numeric_limits<double>::infinity();
    // Holds each byte value once, including zero and those above 127, so data that was treated as
    // text on its way would show.
    std::vector<char> allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(char(i));
    // Integers are written as long long because the readers return that type and difference()
    // compares types strictly. The edge values are deliberate: integers on both sides of a width
    // change (255, 256), both ends of long long, the smallest subnormal, dates before 1970 and
    // 2001, and 54 data bytes, which fill one base64 line exactly.
    return {
        {"strings", Dictionary{{"ascii", S("plain <&> text")}, {"latin", S("Grüße")}, {"cjk", S("日本")},
                               {"cyrillic", S("Привет")}, {"arabic", S("مرحبا")}, {"emoji", S("😀👍🏽")},
                               {"mixed", S("a日😀b")}, {"long", repeat("é", 20)}, {"ключ", 1LL}, {"🔑", 2LL}}},
        {"whitespace", Dictionary{{"array", Array{S(" "), S("\t"), S("\n"), S("  \t\n  "), S(""), S(" x ")}},
                                  {" ", S("blank key")}, {"\t", S("tab key")}, {"\n", S(" ")}}},
        {"reals", Array{0.1, 0.1 + 0.2, std::numbers::pi, std::numbers::e, 1e21, 1e-7, 1234567.0, 123456789012345678.0,
                        5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -0.0, -1.5, 1.0 / 3, inf, -inf}},
        {"mixed",
         Dictionary{
             {"integers", Array{0LL, 255LL, 256LL, -1LL, 1LL << 62, -(1LL << 62), std::numeric_limits<long long>::max(),
                                std::numeric_limits<long long>::min()}},
             {"flags", Array{true, false}},
             {"zero", 0.0},
             {"dates", Array{utc(2001, 1, 1), utc(1999, 6, 15, 12), utc(1960, 1, 1), utc(9999, 12, 31, 23, 59, 59)}},
             {"data", Array{std::vector<char>{}, allBytes, std::vector<char>(54, 'x')}},
             {"empty", Dictionary{{"dict", Dictionary{}}, {"array", Array{}}}},
             {"nested", Array{Array{Array{Dictionary{{"deep", S("été")}}}}}},
         }},
    };
}

// Nothing is special to the shell inside single quotes except the quote itself. It is written by
// closing the quotes, adding an escaped quote and opening them again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; returns its exit status and puts its output (both streams) in output.
int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // pclose waits for the shell and returns a wait status, which has to be unpacked. WEXITSTATUS
    // means something only after a normal exit; otherwise the result is -1, as when popen fails. A
    // missing python3 gives the shell's 127, so callers need only test for 0.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An unset or empty variable gives the fallback. Text that doesn't start with a number counts as
// 0, as atoi has it.
int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

}  // namespace

TEST(PlistInterop, PlistlibFixturesReadAndSurviveBothWriters) {
    for (const Fixture& f : fixtures()) {
        for (const char* form : {"xml", "binary"}) {
            const std::string file = std::string(f.name) + "." + form + ".plist";
            const fs::path path = vxtest::fixturePath("plist/" + file);
            ASSERT_TRUE(fs::exists(path)) << path;
            boost::any value;
            ASSERT_NO_THROW(value = decode(fileBytes(path))) << file;
            EXPECT_EQ(difference(f.value, value), "") << file;
            // The decoded value is written again, but the result is compared with the expected
            // value in the table, so errors can't cancel out against a wrong first read.
            for (bool binary : {true, false})
                EXPECT_EQ(difference(f.value, decode(encode(value, binary))), "")
                    << file << " written " << (binary ? "binary" : "as XML") << " and read back";
        }
    }
}

// Values written here must read back in plistlib exactly: the fixtures' values, and random
// lists that plistlib writes, this library reads and writes again in both forms.
// VX_PLIST_ROUNDS and VX_PLIST_SEED run a longer or different campaign.
TEST(PlistInterop, PlistlibReadsWhatWeWrite) {
    std::string output;
    // sys.exit turns the comparison into the status: True, for an older Python, gives 1 and False
    // gives 0. A failed import also ends with a status other than 0.
    if (run("python3 -c 'import plistlib, sys; sys.exit(sys.version_info < (3, 9))'", output) != 0)
        GTEST_SKIP() << "python3 (3.9 or later) with plistlib not available";
    const int rounds = envInt("VX_PLIST_ROUNDS", 200), seed = envInt("VX_PLIST_SEED", 64);
    const std::string script = shellQuoted(vxtest::fixturePath("plist/plistlib_check.py").string());
    vxtest::TempDir dir;
    // Both script calls get the same directory, rounds and seed. The text starts with a space
    // because it is appended directly to "write" and "check".
    const std::string args = " " + shellQuoted(dir.path().string()) + " " + std::to_string(rounds) + " " + std::to_string(seed);

    // Counts the .out.plist files written here; the total is compared with the script's own count
    // at the end.
    int files = 0;
    for (const Fixture& f : fixtures()) {
        writeFile(dir / ("fixture-" + std::string(f.name) + ".binary.out.plist"), encode(f.value, true));
        writeFile(dir / ("fixture-" + std::string(f.name) + ".xml.out.plist"), encode(f.value, false));
        files += 2;
    }

    // The loop below reads the files this call creates, so a failure ends the test here.
    ASSERT_EQ(run("python3 " + script + " write" + args, output), 0) << output;
    for (int i = 0; i < rounds; ++i) {
        char stem[32];
        // Must give the names the script uses. The number has at least three digits: random-007,
        // but random-1000.
        std::snprintf(stem, sizeof stem, "random-%03d", i);
        boost::any fromXml, fromBinary;
        try {
            fromXml = decode(fileBytes(dir / (std::string(stem) + ".xml.plist")));
            fromBinary = decode(fileBytes(dir / (std::string(stem) + ".binary.plist")));
        } catch (const std::exception& e) {
            ADD_FAILURE() << stem << ": " << e.what();
            // Skips the four writes together with their counting, so `files` still matches what is
            // in the directory.
            continue;
        }
        EXPECT_EQ(difference(fromBinary, fromXml), "") << stem << ": the two forms read differently";
        // Each round writes both decoded values in both forms. With the default 200 rounds and the
        // four fixtures that makes 4 * 2 + 200 * 4 = 808 files.
        for (const auto& [from, value] : {std::pair{"from-xml", &fromXml}, std::pair{"from-binary", &fromBinary}}) {
            for (bool binary : {true, false}) {
                writeFile(dir / (std::string(stem) + "." + from + (binary ? ".binary" : ".xml") + ".out.plist"),
                          encode(*value, binary));
                ++files;
            }
        }
    }

    EXPECT_EQ(run("python3 " + script + " check" + args, output), 0) << output;
    // The exit status alone would not show that files were passed over; the count does.
    EXPECT_NE(output.find(std::to_string(files) + " files read by plistlib, 0 failures"), std::string::npos) << output;
}
