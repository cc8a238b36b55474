/*
 * Resolves ratio types to sizes and titles through a fixed table, and turns a size back into the
 * title of the ratio button. The user's list extends both directions: it supplies the sizes of the
 * custom types and has the last word on the button title. That list is held in memory after the
 * first request, and replacing it updates memory before the file. Adding a ratio relies on the
 * title lookup to detect duplicates, so a change to the matching there also changes what can be
 * stored.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropRatioCatalogue.h"

#include <array>
#include <filesystem>

#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropRatioFormatter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"

namespace {

struct Entry {
    uint64_t type;
    ns::Size size;
    const char* menuTitle;
    const char* buttonTitle;
};

// The array length must equal the number of rows. A spare slot would be zero-filled, so type 0
// would be found with null titles, which cannot be turned into a std::string.
constexpr std::array<Entry, 20> kEntries{{
    {1, VXAspectRatio1x1, "1 : 1 (Square)", "1:1 (Square)"},
    {2, VXAspectRatio2x3, "2 : 3", "2:3"},
    {3, VXAspectRatio3x2, "3 : 2", "3:2"},
    {4, VXAspectRatio3x4, "3 : 4", "3:4"},
    {5, VXAspectRatio4x3, "4 : 3", "4:3"},
    {6, VXAspectRatio4x5, "4 : 5", "4:5"},
    {7, VXAspectRatio5x4, "5 : 4", "5:4"},
    {8, VXAspectRatio5x7, "5 : 7", "5:7"},
    {9, VXAspectRatio7x5, "7 : 5", "7:5"},
    {10, VXAspectRatio8x11, "8.5 : 11", "8.5:11"},
    {11, VXAspectRatio11x8, "11 : 8.5", "11:8.5"},
    {12, VXAspectRatio9x16, "9 : 16", "9:16"},
    {13, VXAspectRatio16x9, "16 : 9", "16:9"},
    {14, VXAspectRatio10x16, "10 : 16", "10:16"},
    {15, VXAspectRatio16x10, "16 : 10", "16:10"},
    {16, VXAspectRatioFreeform, "Free", "Free"},
    {17, VXAspectRatioOriginal, "Original", "Original"},
    {18, VXAspectRatioTransposed, "Transposed", "Transposed"},
    {19, VXAspectRatioFacebookCover, "Facebook Cover", "Cover"},
    {20, VXAspectRatioFacebookFeed, "Facebook Feed", "Feed"},
}};

// Returns a pointer into the static table, so it stays valid for the whole run; null means the
// type has no row, as with the custom types.
const Entry* entryForType(uint64_t type) {
    for (const Entry& e : kEntries)
        if (e.type == type) return &e;
    return nullptr;
}

// The final true makes orientation count, which keeps 2:3 and 3:2 apart.
bool sameOriented(ns::Size a, ns::Size b) { return VXTCropDescription::cropRatioIsEqualToRatio(a, b, true); }

}  // namespace

ns::Size VXCropRatioCatalogue::aspectRatioForButtonType(uint64_t type) {
    if (const Entry* e = entryForType(type)) return e->size;
    if (type >= kFirstCustomType && type < kFirstCustomType + kMaxCustomRatios) {
        const auto& list = customRatios();
        // Custom types are positions in the list: type 25 gives index 2, the third newest ratio.
        // Adding a ratio therefore shifts which size each custom type stands for.
        const std::size_t index = type - kFirstCustomType;
        if (index < list.size()) return ns::sizeFromString(list[index]);
    }
    return ns::Size{0, 0};
}

std::string VXCropRatioCatalogue::menuTitleForButtonType(uint64_t type) {
    if (const Entry* e = entryForType(type)) return e->menuTitle;
    return type == kEnterCustomType ? "Enter Custom..." : "";
}

std::string VXCropRatioCatalogue::ratioButtonTitleForAspectRatio(ns::Size r) {
    std::string title = "Custom";
    if (VXTCropDescription::cropRatioIsEqualToRatio(r, VXAspectRatioOriginal)) title = "Original";
    // The markers and the square first, whichever way round; then the oriented proportions.
    if (VXTCropDescription::cropRatioIsEqualToRatio(r, VXAspectRatioTransposed))
        title = "Transposed";
    else if (VXTCropDescription::cropRatioIsEqualToRatio(r, VXAspectRatioFreeform))
        title = "Free";
    else if (VXTCropDescription::cropRatioIsEqualToRatio(r, VXAspectRatio1x1))
        title = "1:1 (Square)";
    else
        for (uint64_t type : {3, 2, 5, 4, 6, 7, 8, 9, 10, 11, 13, 12, 15, 14, 19, 20}) {
            // The result is used without a null check, so every type listed in this loop needs a
            // row in the table.
            const Entry* e = entryForType(type);
            if (sameOriented(r, e->size)) {
                title = e->buttonTitle;
                break;
            }
        }
    // Runs even after a catalogue match, so a stored ratio replaces the title found above; with
    // several matches the last one in the list wins.
    for (const std::string& stored : customRatios())
        if (const ns::Size s = ns::sizeFromString(stored); sameOriented(s, r)) title = titleForCustomRatio(s);
    return title;
}

bool VXCropRatioCatalogue::isFacebookAspectRatio(ns::Size r) {
    return sameOriented(r, VXAspectRatioFacebookCover) || sameOriented(r, VXAspectRatioFacebookFeed);
}

std::string VXCropRatioCatalogue::titleForCustomRatio(ns::Size ratio) {
    VXCropRatioFormatter f;
    return f.stringForNumber(ratio.width) + ":" + f.stringForNumber(ratio.height);
}

std::optional<std::string> VXCropRatioCatalogue::customRatiosPlistPath() {
    const auto folder = NSFileManagerContainerDirectory::containerDirectory();
    if (!folder) return std::nullopt;
    return (std::filesystem::path(*folder) / "customCropRatios.plist").string();
}

const std::vector<std::string>& VXCropRatioCatalogue::customRatios() {
    if (!customRatios_) {
        // Filled in before the read, so a missing or unreadable file counts as an empty list and
        // is not tried again on the next call.
        customRatios_.emplace();
        if (const auto path = customRatiosPlistPath())
            if (const auto plist = ns::PropertyListSerialization::propertyListWithContentsOfFile(*path))
                if (const ns::Array* items = plist->asArray())
                    for (const ns::Value& item : *items)
                        if (const std::string* s = item.asString(); s && customRatios_->size() < kMaxCustomRatios)
                            customRatios_->push_back(*s);
    }
    return *customRatios_;
}

void VXCropRatioCatalogue::setCustomRatios(std::vector<std::string> ratios) {
    if (ratios.size() > kMaxCustomRatios) ratios.resize(kMaxCustomRatios);
    // Memory is updated before the path is looked up, so without a container folder the new list
    // still holds for this object's lifetime.
    customRatios_ = std::move(ratios);
    const auto path = customRatiosPlistPath();
    if (!path) return;
    ns::Array items;
    for (const std::string& s : *customRatios_) items.emplace_back(s);
    // Taking an error code keeps a failed folder creation from throwing; the write is attempted
    // regardless.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ec);
    ns::PropertyListSerialization::writePropertyList(ns::Value(std::move(items)), *path, true);
}

bool VXCropRatioCatalogue::addCustomRatio(ns::Size ratio) {
    // Stored ratios come back as titles with a colon, such as "2.35:1", so "Custom" can only mean
    // that nothing matched.
    if (ratioButtonTitleForAspectRatio(ratio) != "Custom") return false;
    std::vector<std::string> list = customRatios();
    // Inserting at the front makes the cut to five drop the oldest entry: with five stored, the
    // former fifth goes.
    list.insert(list.begin(), ns::stringFromSize(ratio));
    setCustomRatios(std::move(list));
    return true;
}
