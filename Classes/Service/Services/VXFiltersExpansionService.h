#pragma once

#include <string>

#include "Platform/Foundation/Value.h"

// Which effects of the adjustment panel the user collapsed, for the whole process, in the
// container's "FiltersExpandedStates" file. Only collapsed states survive a relaunch. Main thread.
class VXFiltersExpansionService {
public:
    VXFiltersExpansionService() = delete;

    // Read from the file on first use, without the expanded entries.
    static ns::Dictionary& filtersExpansionDictionary();
    // 2: unknown (empty identifier or no entry), 1 expanded, 0 collapsed.
    static int64_t isExpandedForIdentifier(const std::string& identifier);
    // Records the state and writes the whole dictionary; an empty identifier is ignored.
    static void setExpanded(bool expanded, const std::string& identifier);
    static std::string filtersDictionaryPath();

    // Forgets what was read, as a relaunch would (tests).
    static void reloadForTesting();
};
