/*
 * Pins down how Settings looks up, stores, loads and saves values in a property tree, and how
 * mergePropertyTrees lays one tree over another. Values are held as text, so a typed get converts
 * on the way out, and a get on an absent key also writes its default into the tree. Several cases
 * rely on that side effect to fill the tree. The file cases work in a temporary folder, and the
 * threaded case shares one object between eight threads.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/property_tree/json_parser.hpp>

#include <vexa/utils/Settings/Settings.h>

#include "support/TestData.h"

namespace pt = boost::property_tree;
using vexa::Settings;

namespace {
pt::ptree parseJson(const std::string& text) {
    pt::ptree tree;
    std::istringstream in(text);
    pt::read_json(in, tree);
    return tree;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

TEST(Settings, AbsentKeyReturnsAndStoresItsDefault) {
    Settings s;
    EXPECT_EQ(s.get<int>("a.b", 3), 3);
    EXPECT_EQ(s.tree().get<std::string>("a.b"), "3");
    EXPECT_EQ(s.get<int>("a.b", 5), 3);  // the first default stays
    EXPECT_EQ(s.get<std::string>("name", "x"), "x");
    EXPECT_FLOAT_EQ(s.get<float>("f", 0.1f), 0.1f);
    EXPECT_EQ(s.tree().get<std::string>("f"), "0.100000001");  // 9 significant digits
    EXPECT_TRUE(s.isPathPresent("a"));
    EXPECT_TRUE(s.isPathPresent("a.b"));
    EXPECT_FALSE(s.isPathPresent("a.c"));
}

TEST(Settings, StoredTextConvertsOrFallsBackToTheDefault) {
    struct Case {
        const char* text;
        bool asBool;    // looked up with the default false
        int asInt;      // default -7
        unsigned asUnsigned;  // default 9
    };
    // In the number columns -7 and 9 mark a fallback: "-1" reads as int -1, but as unsigned it
    // gives 9 instead of wrapping round. The bool column cannot tell a parsed false from the
    // default, since both are false.
    const Case cases[] = {
        {"true", true, -7, 9},  {"1", true, 1, 1},     {"0", false, 0, 0},   {"yes", false, -7, 9},
        {"false", false, -7, 9}, {"12", false, 12, 12}, {"-1", false, -1, 9}, {"3.5", false, -7, 9},
        {"", false, -7, 9},
    };
    for (const Case& c : cases) {
        Settings s;
        s.set("k", c.text, true);
        EXPECT_EQ(s.get<bool>("k", false), c.asBool) << '"' << c.text << '"';
        EXPECT_EQ(s.get<int>("k", -7), c.asInt) << '"' << c.text << '"';
        EXPECT_EQ(s.get<unsigned>("k", 9u), c.asUnsigned) << '"' << c.text << '"';
        // This has to follow the typed lookups, because a default written back by one of them
        // would show up here as changed text.
        EXPECT_EQ(s.get<std::string>("k", "d"), c.text);  // a failed conversion stores nothing
    }
}

TEST(Settings, ObjectNodeGivesTheDefault) {
    Settings s;
    s.set("a.b", "1", true);
    // The node "a" exists but has only a child and no text of its own, so there is nothing to
    // convert to int.
    EXPECT_EQ(s.get<int>("a", 42), 42);
    EXPECT_EQ(s.get<int>("a.b", 42), 1);
}

TEST(Settings, KeysWithEmptyPartsNeverAbort) {
    struct Case {
        const char* key;
        const char* storedAt;  // where the default lands
    };
    for (const Case c : {Case{"a.", "a"}, Case{"..", ""}, Case{".", ""}, Case{"a..b", "a..b"}}) {
        Settings s;
        EXPECT_EQ(s.get<int>(c.key, 7), 7) << '"' << c.key << '"';
        // The second default is 0, so reading 7 proves that the first lookup stored its value at
        // this key.
        EXPECT_EQ(s.get<int>(c.storedAt, 0), 7) << '"' << c.key << '"';
        // The results of these two calls are not checked; the case fails only if one of them
        // throws or aborts.
        s.set(c.key, "8", true);
        s.set(c.key, "9", false);
    }
    Settings s;
    EXPECT_EQ(s.get<int>("", 7), 7);  // the empty key names the root, which holds no value
}

TEST(Settings, SetWithoutCreateOnlyReplaces) {
    Settings s;
    s.set("a.b", "2", false);
    EXPECT_FALSE(s.isPathPresent("a.b"));
    s.set("a.b", "2", true);
    s.set("a.b", "4", false);
    EXPECT_EQ(s.get<int>("a.b", 0), 4);
}

TEST(Settings, FileLoadsOrLeavesTheEarlierTree) {
    vxtest::TempDir dir;
    writeText(dir / "good.json", R"({"log_level": "2", "OpenCLprocessing": {"enable": "false"}})");
    writeText(dir / "brace.json", "{");
    // With 100000 nested arrays, a parser that recurses without a depth limit could run out of
    // stack, so this must end as an ordinary failed load.
    writeText(dir / "deep.json", std::string(100000, '[') + std::string(100000, ']'));
    std::filesystem::create_directory(dir / "folder.json");

    Settings s;
    s.set("kept", "1", true);
    for (const char* bad : {"missing.json", "brace.json", "deep.json", "folder.json"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s.setFromFile((dir / bad).string(), true)) << bad;
        const std::string err = testing::internal::GetCapturedStderr();
        // A missing file fails silently, while the other three must report something on stderr.
        EXPECT_EQ(err.empty(), std::string(bad) == "missing.json") << bad << ": " << err;
        EXPECT_EQ(s.get<int>("kept", 0), 1) << bad;
    }
    ASSERT_TRUE(s.setFromFile((dir / "good.json").string(), true));
    // A successful load replaces the tree instead of merging into it, so the earlier key is gone.
    EXPECT_FALSE(s.isPathPresent("kept"));
    EXPECT_EQ(s.get<unsigned>("log_level", 4u), 2u);
    EXPECT_FALSE(s.get<bool>("OpenCLprocessing.enable", true));
}

TEST(Settings, WritesIndentedJsonThatReadsBack) {
    vxtest::TempDir dir;
    Settings s;
    // These two lookups fill the tree, as absent keys store their defaults.
    s.get<double>("a.x", 0.25);
    s.get<std::string>("b", "text");
    const std::string path = (dir / "out.json").string();
    s.writeToFile(path);
    Settings back;
    ASSERT_TRUE(back.setFromFile(path, false));
    EXPECT_DOUBLE_EQ(back.get<double>("a.x", 0.0), 0.25);
    EXPECT_EQ(back.get<std::string>("b", ""), "text");
    // Writing reports failure by throwing, unlike setFromFile, which returns false.
    EXPECT_THROW(s.writeToFile((dir / "no" / "such" / "out.json").string()), pt::json_parser_error);
}

TEST(Settings, ConcurrentLookupsOfNewKeysAreSafe) {
    Settings s;
    constexpr int kThreads = 8, kKeys = 200;
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so the counters need no lock, and they are read only
    // after the joins.
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                // The 200 keys share 7 groups, so threads insert siblings under the same parent:
                // key0, key7 and key14 all go into group0.
                const std::string key = "group" + std::to_string(k % 7) + ".key" + std::to_string(k);
                // All threads use k as the default for key k, so the result is the same whichever
                // thread stores it first.
                if (s.get<int>(key, k) != k) ++mismatches[t];
                if (t % 2) s.set(key, std::to_string(k), false);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0);
    // The default -1 would expose a key that was never stored.
    for (int k = 0; k < kKeys; ++k)
        EXPECT_EQ(s.get<int>("group" + std::to_string(k % 7) + ".key" + std::to_string(k), -1), k);
}

TEST(MergePropertyTrees, OverlayLeavesWin) {
    struct Case {
        const char* name;
        const char* base;
        const char* overlay;
        const char* expected;
    };
    // Array elements have empty names in a property tree, so each one lands on the array's own
    // node: "1", then "2", then "3", which stays.
    const Case cases[] = {
        {"LeavesOverBase", R"({"a":{"b":"1","c":"2"}})", R"({"a":{"b":"5"},"d":"6"})",
         R"({"a":{"b":"5","c":"2"},"d":"6"})"},
        {"DottedKeyIsAPathDeeperLeafLast", "{}", R"({"a.b":"1","a":{"b":"2"}})", R"({"a":{"b":"2"}})"},
        {"ArrayElementsLandOnTheArrayNode", R"({"a":"0"})", R"({"a":["1","2","3"]})", R"({"a":"3"})"},
        {"ArrayWithoutABaseNode", "{}", R"({"a":{"list":["1","2"]}})", R"({"a":{"list":"2"}})"},
        {"EmptyOverlayKeepsBase", R"({"x":{"y":"1"}})", "{}", R"({"x":{"y":"1"}})"},
    };
    for (const Case& c : cases) {
        const pt::ptree merged = mergePropertyTrees(parseJson(c.base), parseJson(c.overlay));
        // Tree equality also compares the order of children, so the expected text must list its
        // keys in merged order.
        EXPECT_EQ(merged, parseJson(c.expected)) << c.name;
    }
}
