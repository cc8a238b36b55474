#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"

namespace VXArrayAdditions {

// File URLs to their paths and back, order kept.
std::vector<std::string> pathsArray(const std::vector<ns::URL>& urls);
std::vector<ns::URL> URLsArray(const std::vector<std::string>& paths);

template <class T, class F>
auto map(const std::vector<T>& items, F&& f) {
    std::vector<std::invoke_result_t<F&, const T&>> out;
    out.reserve(items.size());
    for (const auto& i : items) out.push_back(f(i));
    return out;
}

// Whether moving the element to the index would change the list.
template <class T>
bool canMoveObject(const std::vector<T>& items, const T& object, std::size_t toIndex) {
    auto it = std::find(items.begin(), items.end(), object);
    return it != items.end() && toIndex < items.size() && std::size_t(it - items.begin()) != toIndex;
}

// Moves the element so that it ends at the index; false when nothing moved.
template <class T>
bool moveObject(std::vector<T>& items, const T& object, std::size_t toIndex) {
    if (!canMoveObject(items, object, toIndex)) return false;
    auto it = std::find(items.begin(), items.end(), object);
    T moved = std::move(*it);
    items.erase(it);
    items.insert(items.begin() + std::ptrdiff_t(toIndex), std::move(moved));
    return true;
}

}  // namespace VXArrayAdditions

namespace VXObjectAdditions {

// The object as the class, or empty when it is not one.
template <class T, class U>
std::shared_ptr<T> castTo(const std::shared_ptr<U>& object) {
    return std::dynamic_pointer_cast<T>(object);
}

}  // namespace VXObjectAdditions
