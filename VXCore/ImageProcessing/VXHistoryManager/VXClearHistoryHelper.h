#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

class VXHistoryManager;

// Which resource files one snapshot refers to, so that removing a step deletes only what no
// other step still needs.
class VXClearHistoryHelper {
public:
    // The names of the resource files the snapshot "<historyPath>/<uuid>.state" refers to
    // (repeats kept); nothing when it cannot be read. A texture outside the resources is named
    // by its cached copy in the manager's cache (none without a manager).
    static std::optional<std::vector<std::string>> allTexturesFromStateUUID(const std::string& uuid,
                                                                            const std::string& historyPath,
                                                                            VXHistoryManager* manager = nullptr);
    // Every nested sublayer state, depth by depth.
    static ns::Array allSublayersForLayers(const ns::Array& layers);
};
