/*
 * Keeps panel flags in one dictionary shared by all helpers and backed by a plist file. The first
 * read loads it, and a changed dictionary is written out at once.
 */
#include "Classes/Service/Services/VXAppStateHelper.h"

#include <optional>

#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXAssistant.h"

namespace {

// No value means not loaded yet, unlike an empty dictionary, which is a finished load.
std::optional<ns::Dictionary>& shared() {
    static std::optional<ns::Dictionary> state;
    return state;
}

}  // namespace

std::string VXAppStateHelper::panelsPlistPath() {
    return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "panels.plist");
}

// The next read loads the file again; references from savedPanelsState must not be used past this
// call.
void VXAppStateHelper::reloadSavedPanelsState() { shared().reset(); }

const ns::Dictionary& VXAppStateHelper::savedPanelsState() const {
    auto& state = shared();
    if (!state) {
        // Missing or unreadable counts as nothing recorded.
        const auto read = ns::PropertyListSerialization::propertyListWithContentsOfFile(panelsPlistPath());
        state = (read && read->asDictionary()) ? *read->asDictionary() : ns::Dictionary{};
    }
    return *state;
}

void VXAppStateHelper::setSavedPanelsState(const ns::Dictionary& state) {
    if (shared() && *shared() == state) return;
    shared() = state;
    ns::PropertyListSerialization::writePropertyList(ns::Value(state), panelsPlistPath(), true);
}

// The saved flag wins, then the user defaults, and a key found in neither is true.
bool VXAppStateHelper::panelStateForKey(const std::string& key) const {
    if (const ns::Value* v = ns::find(savedPanelsState(), key)) return v->boolValue();
    if (const auto d = ns::UserDefaults::standardUserDefaults().objectForKey(key)) return d->boolValue();
    return true;
}

void VXAppStateHelper::setPanelState(bool state, const std::string& key) {
    // Edited as a copy, because setSavedPanelsState compares with the cache and skips the write
    // when they are equal.
    ns::Dictionary copy = savedPanelsState();
    copy[key] = ns::Value(state);
    setSavedPanelsState(copy);
}

bool VXAppStateHelper::singleViewModeValue() {
    // Records false first, as an unrecorded key could otherwise read as true.
    if (!ns::find(savedPanelsState(), kSingleViewModeKey)) setPanelState(false, kSingleViewModeKey);
    return panelStateForKey(kSingleViewModeKey);
}
