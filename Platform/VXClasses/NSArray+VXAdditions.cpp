#include "Platform/VXClasses/NSArray+VXAdditions.h"

namespace VXArrayAdditions {

std::vector<std::string> pathsArray(const std::vector<ns::URL>& urls) {
    std::vector<std::string> out;
    out.reserve(urls.size());
    for (const auto& u : urls) out.push_back(u.path());
    return out;
}

std::vector<ns::URL> URLsArray(const std::vector<std::string>& paths) {
    std::vector<ns::URL> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(ns::URL::fileURLWithPath(p));
    return out;
}

}  // namespace VXArrayAdditions
