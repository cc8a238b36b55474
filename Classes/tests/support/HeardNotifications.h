#pragma once

// Counting the notifications a test hears.
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"

namespace apptest {

// Counts each named notification that carries the object; a null object hears every sender.
struct Heard {
    Heard(const void* object, std::initializer_list<const char*> names) {
        for (const char* name : names)
            observations.push_back(ns::NotificationCenter::defaultCenter().addObserver(
                name, object, [this, name](const ns::Notification&) { ++counts[name]; }));
    }
    int operator[](const std::string& name) { return counts[name]; }
    std::map<std::string, int> counts;
    std::vector<ns::Observation> observations;
};

// How often `name` is posted with the object while `body` runs.
inline int countPosts(const std::string& name, const void* object, const std::function<void()>& body) {
    int n = 0;
    ns::Observation o = ns::NotificationCenter::defaultCenter().addObserver(name, object, [&](const ns::Notification&) { ++n; });
    body();
    return n;
}

}  // namespace apptest
