// Keyed archives as another program wrote them (the fixtures come from plistlib, see
// data/make-keyed-archives.py): the object graph decoded, and damaged or unexpected archives
// refused with an error.
#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

ns::Data fixture(const char* name) {
    const char* source = std::getenv("VX_SOURCE_DIR");
    const std::filesystem::path p = std::filesystem::path(source ? source : ".") / "Platform/tests/Foundation/data" / name;
    std::ifstream in(p, std::ios::binary);
    return ns::Data(std::istreambuf_iterator<char>(in), {});
}

const std::set<std::string> kPresetClasses = {"VXCor2017Preset", "VXParameter"};

TEST(KeyedUnarchiver, DecodesTheObjectGraph) {
    const ns::Data data = fixture("keyed-preset.bin");
    ASSERT_FALSE(data.empty()) << "VX_SOURCE_DIR names the sources";
    ns::Error error;
    const auto root = ns::KeyedUnarchiver::unarchivedObjectOfClasses(kPresetClasses, data, &error);
    ASSERT_TRUE(root) << error.message;
    const ns::Dictionary& preset = *root->asDictionary();
    EXPECT_EQ(ns::find(preset, "$classname")->stringValue(), "VXCor2017Preset");
    EXPECT_EQ(ns::find(preset, "name")->stringValue(), "My look");
    EXPECT_TRUE(ns::find(preset, "nothing")->isNull()) << "$null";
    const ns::Array& parameters = *ns::find(preset, "parameters")->asArray();
    ASSERT_EQ(parameters.size(), 1u);
    const ns::Dictionary& parameter = *parameters[0].asDictionary();
    EXPECT_EQ(ns::find(parameter, "$classname")->stringValue(), "VXParameter");
    EXPECT_EQ(ns::find(parameter, "_identifier")->stringValue(), "c17Exposure");
    EXPECT_DOUBLE_EQ(ns::find(parameter, "_value")->doubleValue(), 75.0);
    EXPECT_FALSE(ns::find(parameter, "_isHidden")->boolValue());
    const ns::Dictionary& origin = *ns::find(preset, "origin")->asDictionary();
    EXPECT_DOUBLE_EQ(ns::find(origin, "x")->doubleValue(), 0.5);
    EXPECT_DOUBLE_EQ(ns::find(origin, "y")->doubleValue(), 0.6);
    EXPECT_EQ(ns::find(*ns::find(preset, "extra")->asDictionary(), "key")->stringValue(), "c17Exposure");
}

TEST(KeyedUnarchiver, RefusesWhatIsNotASoundArchiveOfAllowedClasses) {
    const ns::Data good = fixture("keyed-preset.bin");
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* name;
        ns::Data data;
        std::set<std::string> classes;
        const char* says;
    } cases[] = {
        {"truncated", ns::Data(good.begin(), good.begin() + long(good.size() / 2)), kPresetClasses, "cannot be read"},
        {"empty", ns::Data(), kPresetClasses, "cannot be read"},
        {"an XML plist", *ns::PropertyListSerialization::dataWithPropertyList(ns::Value(ns::Dictionary{{"a", 1}})), kPresetClasses,
         "cannot be read"},
        {"a plain plist", *ns::PropertyListSerialization::binaryDataWithPropertyList(ns::Value(ns::Dictionary{{"a", 1}})),
         kPresetClasses, "$top"},
        {"a class not allowed", good, {"VXParameter"}, "VXCor2017Preset"},
        {"another class", fixture("keyed-other-class.bin"), kPresetClasses, "NSURL"},
        {"a reference out of range", fixture("keyed-out-of-range.bin"), kPresetClasses, "reference to object 9 of 3"},
        {"a cycle", fixture("keyed-cycle.bin"), kPresetClasses, "contains itself"},
    };
    for (const auto& c : cases) {
        ns::Error error;
        EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedObjectOfClasses(c.classes, c.data, &error)) << c.name;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.name << ": " << error.message;
    }
}

ns::Value uid(int64_t n) { return ns::Dictionary{{ns::PropertyListSerialization::kUIDKey, n}}; }

// An archive of arrays whose object `i` holds the objects `children(i)`; the last object is a
// string and the one after it the array class.
ns::Data arrayArchive(int arrays, const std::function<ns::Array(int)>& children) {
    ns::Array objects{"$null"};
    const int arrayClass = arrays + 2;
    for (int i = 1; i <= arrays; ++i) objects.push_back(ns::Dictionary{{"$class", uid(arrayClass)}, {"NS.objects", children(i)}});
    objects.push_back("leaf");
    objects.push_back(ns::Dictionary{{"$classname", "NSArray"}, {"$classes", ns::Array{"NSArray", "NSObject"}}});
    const ns::Value archive = ns::Dictionary{{"$archiver", "NSKeyedArchiver"},
                                             {"$version", 100000},
                                             {"$top", ns::Dictionary{{"root", uid(1)}}},
                                             {"$objects", objects}};
    return *ns::PropertyListSerialization::binaryDataKeepingUIDsWithPropertyList(archive);
}

// Object i holds object i + 1 twice: a few hundred bytes that stand for 2^n strings.
ns::Data doublingArchive(int n) {
    return arrayArchive(n, [](int i) { return ns::Array{uid(i + 1), uid(i + 1)}; });
}

size_t leaves(const ns::Value& v) {
    if (const ns::Array* a = v.asArray()) {
        size_t n = 0;
        for (const auto& e : *a) n += leaves(e);
        return n;
    }
    return v.asString() && *v.asString() == "leaf" ? 1 : 0;
}

TEST(KeyedUnarchiver, SharedObjectsAreDecodedOnceAndTheirExpansionIsBounded) {
    ns::Error error;
    const auto small = ns::KeyedUnarchiver::unarchivedObjectOfClasses({}, doublingArchive(6), &error);
    ASSERT_TRUE(small) << error.message;
    EXPECT_EQ(leaves(*small), 64u) << "a shared object is still there at every reference";

    for (int n : {22, 30, 60}) {
        const ns::Data data = doublingArchive(n);
        ASSERT_LT(data.size(), 4000u);
        ns::Error refused;
        EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedObjectOfClasses({}, data, &refused)) << n;
        EXPECT_NE(refused.message.find("more objects than an archive may expand to"), std::string::npos) << refused.message;
    }
}

long peakKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What reading takes is bounded, not only what the result holds: a doubling archive of about a
// kilobyte whose result stayed under the count of values still took 0.55-0.7 GB, as every
// level kept its own copy of the levels below and a value takes far more than it was counted at.
TEST(KeyedUnarchiver, WhatReadingAnArchiveTakesInMemoryIsBounded) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory is in the resident size this bound reads";
#endif
    const long before = peakKiB();
    for (int n : {19, 20, 21}) {
        const ns::Data data = doublingArchive(n);
        ASSERT_LT(data.size(), 2000u);
        ns::Error refused;
        EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedObjectOfClasses({}, data, &refused)) << n;
        EXPECT_NE(refused.message.find("more objects than an archive may expand to"), std::string::npos) << refused.message;
    }
    EXPECT_LT(peakKiB() - before, 128L * 1024) << "KiB beyond what the test had taken before";
    // What a preset holds is far below the bound.
    ns::Error error;
    EXPECT_TRUE(ns::KeyedUnarchiver::unarchivedObjectOfClasses({}, doublingArchive(12), &error)) << error.message;
}

TEST(KeyedUnarchiver, ASharedObjectMetFirstNearTheTopStillCountsItsDepth) {
    // The root holds every other array, deepest first, so each one is first decoded one level
    // down; object i also holds object i + 1, so the result nests `n` levels.
    const auto nested = [](int n) {
        return arrayArchive(n, [n](int i) {
            ns::Array a;
            if (i == 1)
                for (int j = n; j >= 2; --j) a.push_back(uid(j));
            else if (i < n)
                a.push_back(uid(i + 1));
            return a;
        });
    };
    ns::Error error;
    EXPECT_TRUE(ns::KeyedUnarchiver::unarchivedObjectOfClasses({}, nested(40), &error)) << error.message;
    EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedObjectOfClasses({}, nested(200), &error));
    EXPECT_NE(error.message.find("nested too deep"), std::string::npos) << error.message;
}

}  // namespace
