/*
 * Sorts a set of files by exposure value and remembers the answer in one static map. A request is
 * first checked for missing files, then looked up by a key that ignores order, and only on a miss
 * handed to the library. The helpers pass results through completions that run before they return,
 * so the main function can collect them in local optionals.
 */
#include "VXCore/Categories/NSArray+SortByEvs.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <vexa/hdr/HDRMerge.h>

#include "Platform/Foundation/FileManager.h"

namespace NSArraySortByEvs {

namespace {

struct SortedSet {
    std::vector<std::string> urls;
    std::vector<double> evValues;
};

std::map<std::string, SortedSet>& sortedSets() {
    static std::map<std::string, SortedSet> cache;
    return cache;
}

}  // namespace

// Order is dropped but repeats are kept: {"b", "a"} and {"a", "b"} share a key, while {"a", "a",
// "b"} has its own.
std::string pathsKey(const std::vector<std::string>& paths) {
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    std::string key;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i) key += '\0';
        key += sorted[i];
    }
    return key;
}

bool validateFilesExists(const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    for (const std::string& path : paths)
        if (!ns::FileManager::defaultManager().fileExistsAtPath(path)) return false;
    return true;
}

// A miss is silent: the completion is not called, and the caller notices because its optionals
// stay empty.
void getCachedSortedUrlsAndEvs(const std::vector<std::string>& urls, const Completion& completion) {
    const auto it = sortedSets().find(pathsKey(urls));
    if (it != sortedSets().end() && completion) completion(it->second.urls, it->second.evValues);
}

void cacheSortedURLs(const std::vector<std::string>& urls, const std::vector<std::string>& sorted,
                     const std::vector<double>& evs) {
    sortedSets()[pathsKey(urls)] = SortedSet{sorted, evs};
}

void sortPathsByEvsWithCompletion(const std::vector<std::string>& paths, const Completion& completion) {
    const auto [sorted, evs] = vexa::getSortedPathsAndEVsFromPaths(paths);
    std::vector<std::string> outPaths;
    std::vector<double> outEvs;
    // Stops at the shorter list, so paths and values stay paired by index.
    for (size_t i = 0; i < sorted.size() && i < evs.size(); ++i) {
        outPaths.push_back(sorted[i]);
        // NaN becomes 0, since NaN compares unequal even to itself and would upset later
        // comparisons.
        outEvs.push_back(std::isnan(evs[i]) ? 0.0 : double(evs[i]));
    }
    if (completion) completion(outPaths, outEvs);
}

void sortUrlsByEvsWithCompletion(const std::vector<std::string>& urls, const Completion& completion) {
    if (!validateFilesExists(urls)) {
        if (completion) completion(std::nullopt, std::nullopt);
        return;
    }
    std::optional<std::vector<std::string>> sorted;
    std::optional<std::vector<double>> evs;
    // The callback copies both lists out, so nothing below depends on references into the cache
    // entry.
    getCachedSortedUrlsAndEvs(urls, [&](const auto& p, const auto& e) { sorted = p, evs = e; });
    if (!sorted || !evs) sortPathsByEvsWithCompletion(urls, [&](const auto& p, const auto& e) { sorted = p, evs = e; });
    if (sorted && evs) {
        // Runs after a hit too, where it writes back the same lists under the same key.
        cacheSortedURLs(urls, *sorted, *evs);
        if (completion) completion(sorted, evs);
    }
}

}  // namespace NSArraySortByEvs
