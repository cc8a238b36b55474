#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"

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
