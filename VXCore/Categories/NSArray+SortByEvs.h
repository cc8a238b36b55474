#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Bracket sets sorted by exposure value through the library, with a process-wide cache per set
// of files (never invalidated). Files are given by path. Not for two threads at once.
namespace NSArraySortByEvs {

using Completion = std::function<void(const std::optional<std::vector<std::string>>& paths,
                                      const std::optional<std::vector<double>>& evs)>;

// Calls the completion before returning: the sorted paths and their values, or nothing and
// nothing when a file is missing (also for an empty set).
void sortUrlsByEvsWithCompletion(const std::vector<std::string>& urls, const Completion& completion);
// Straight through the library; files whose thumbnail it cannot read are left out.
void sortPathsByEvsWithCompletion(const std::vector<std::string>& paths, const Completion& completion);
// The set key: the paths sorted, joined with NUL, so that no two different sets share it.
std::string pathsKey(const std::vector<std::string>& paths);
bool validateFilesExists(const std::vector<std::string>& paths);
void getCachedSortedUrlsAndEvs(const std::vector<std::string>& urls, const Completion& completion);
void cacheSortedURLs(const std::vector<std::string>& urls, const std::vector<std::string>& sorted,
                     const std::vector<double>& evs);

}  // namespace NSArraySortByEvs
