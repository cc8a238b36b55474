#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

// A main bundle of its own in a temporary folder: the shipped interface constants with a few
// test entries added, and the shipped bundle information. Removed, and the main bundle restored,
// at the end of the scope.
class TestBundle {
public:
    TestBundle() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vx-bundle-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
        std::filesystem::create_directories(resources());
        const std::filesystem::path shipped = std::filesystem::path(VX_SOURCE_DIR) / "Resources";
        std::filesystem::copy_file(shipped / "Info.plist", resources() / "Info.plist");
        auto table = ns::PropertyListSerialization::propertyListWithContentsOfFile((shipped / "UIProperties.plist").string());
        ns::Dictionary d = table && table->asDictionary() ? *table->asDictionary() : ns::Dictionary{};
        d["TestHalfRed"] = ns::Dictionary{{"string", "#FF0000"}, {"alpha", 0.5}};
        d["TestTextAlpha"] = ns::Dictionary{{"string", "#FF0000"}, {"alpha", "half"}};
        d["TestText"] = "abc";
        d["TestNumber"] = 2.5;
        d["TestBool"] = true;
        writePlist(d, "UIProperties.plist");
        ns::Bundle::setMainBundlePath(root_.string());
    }
    ~TestBundle() {
        ns::Bundle::setMainBundlePath({});
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path resources() const { return root_ / "Resources"; }
    void writePlist(const ns::Dictionary& d, const std::string& name) const {
        ns::PropertyListSerialization::writePropertyList(ns::Value(d), (resources() / name).string(), true);
    }

private:
    std::filesystem::path root_;
};
