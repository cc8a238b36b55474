/*
 * Turns a property list of named colours into shared menu items and remembers which one was picked
 * as an index in the user defaults. The index is a position in that list, so reading the saved
 * colour goes from the stored number through a bounds check to the item and its optional colour.
 * The item list is one static vector shared by all callers.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXBackgroundColors.h"

#include <QString>
#include <QStringList>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

VXColorSelectionMenuItem::VXColorSelectionMenuItem(const ns::Dictionary& dictionary) {
    if (auto it = dictionary.find("name"); it != dictionary.end() && it->second.asString())
        name_ = *it->second.asString();
    auto it = dictionary.find("color");
    if (it == dictionary.end() || !it->second.asString()) return;
    const QStringList parts = QString::fromStdString(*it->second.asString()).split(',');
    // Empty parts are kept by the split, so "10,20,30," gives four parts and leaves the item
    // without a colour, though its name stays.
    if (parts.size() != 3) return;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok) return;
    }
    // Scales to the 0 to 1 range: "255,51,0" becomes 1.0, 0.2, 0.0, fully opaque.
    color_ = QColor::fromRgbF(float(rgb[0] / 255), float(rgb[1] / 255), float(rgb[2] / 255), 1.0f);
}

std::vector<std::shared_ptr<VXColorSelectionMenuItem>> VXBackgroundColors::itemsFromPropertyList(
    const ns::Value& list) {
    std::vector<std::shared_ptr<VXColorSelectionMenuItem>> items;
    if (!list.asArray()) return items;
    for (const ns::Value& entry : *list.asArray()) {
        const ns::Dictionary* d = entry.asDictionary();
        // An entry that is not a dictionary still yields a blank item, so later entries keep their
        // positions and saved indexes still match.
        items.push_back(std::make_shared<VXColorSelectionMenuItem>(d ? *d : ns::Dictionary{}));
    }
    return items;
}

const std::vector<std::shared_ptr<VXColorSelectionMenuItem>>& VXBackgroundColors::colorItems() {
    // A list not found is looked for again next time: the canvas may ask before the bundle's
    // place is known.
    static std::vector<std::shared_ptr<VXColorSelectionMenuItem>> items;
    if (items.empty()) {
        const std::string path = ns::Bundle::mainBundle().pathForResource("BGMenuColors", "plist");
        const auto list = path.empty() ? std::nullopt : ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
        if (list) items = itemsFromPropertyList(*list);
    }
    return items;
}

std::shared_ptr<VXColorSelectionMenuItem> VXBackgroundColors::itemAtIndex(int64_t index) {
    const auto& items = colorItems();
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    if (index < 0 || index >= static_cast<int64_t>(items.size())) return nullptr;
    return items[static_cast<size_t>(index)];
}

int64_t VXBackgroundColors::savedSelectedColorIndex() {
    return ns::UserDefaults::standardUserDefaults().integerForKey(kVXSavedBackgroundColorIndexKey);
}

std::optional<QColor> VXBackgroundColors::savedSelectedColor() {
    const auto item = itemAtIndex(savedSelectedColorIndex());
    // No colour results both from an index outside the list and from an item without a valid
    // colour.
    return item ? item->color() : std::nullopt;
}

void VXBackgroundColors::saveSelectedColorIndex(int64_t index) {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    // The index is stored unchecked; itemAtIndex applies the range check on reading.
    defaults.setInteger(kVXSavedBackgroundColorIndexKey, index);
    defaults.synchronize();
}
