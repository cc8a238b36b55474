/*
 * Keeps one process-wide dictionary of expansion flags, read from a property list on first use and
 * written back whole at each change. Queries and changes both go through
 * filtersExpansionDictionary, which does the loading.
 */
#include "Classes/Service/Services/VXFiltersExpansionService.h"

#include <optional>

#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLogger.h"

namespace {
std::optional<ns::Dictionary>& loaded() {
    static std::optional<ns::Dictionary> d;
    return d;
}
}  // namespace

std::string VXFiltersExpansionService::filtersDictionaryPath() {
    return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "FiltersExpandedStates");
}

ns::Dictionary& VXFiltersExpansionService::filtersExpansionDictionary() {
    auto& d = loaded();
    if (!d) {
        // Created before the read, so a missing or malformed file leaves an empty dictionary and
        // is not read again.
        d.emplace();
        const auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(filtersDictionaryPath());
        if (value && value->asDictionary()) {
            // A file with a true and b false loads as b alone: a then answers 2 and b answers 0.
            for (const auto& [key, state] : *value->asDictionary())
                if (!state.boolValue()) (*d)[key] = false;
        }
    }
    return *d;
}

int64_t VXFiltersExpansionService::isExpandedForIdentifier(const std::string& identifier) {
    if (identifier.empty()) return 2;
    const ns::Value* v = ns::find(filtersExpansionDictionary(), identifier);
    if (!v) return 2;
    return v->boolValue() ? 1 : 0;
}

void VXFiltersExpansionService::setExpanded(bool expanded, const std::string& identifier) {
    if (identifier.empty()) return;
    auto& d = filtersExpansionDictionary();
    d[identifier] = expanded;
    ns::Error error;
    // A failed write is only logged; the new state still holds in memory for this run.
    if (!ns::PropertyListSerialization::writePropertyList(ns::Value(d), filtersDictionaryPath(), true, &error))
        VXSLOG("the filter expansion states were not written to %s: %s", filtersDictionaryPath().c_str(),
               error.message.c_str());
}

// Destroys the dictionary, so references obtained from filtersExpansionDictionary must not be used
// afterwards.
void VXFiltersExpansionService::reloadForTesting() { loaded().reset(); }
