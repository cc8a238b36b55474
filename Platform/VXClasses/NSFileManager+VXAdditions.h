#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/OperationQueue.h"

namespace VXFileManagerAdditions {

enum class SearchPathDirectory { ApplicationSupport, Caches, Preferences };
enum class SearchPathDomain { User };

// Full paths of the folder's entries, oldest modification first (ties by name).
std::vector<std::string> filesSortedByModDateFromDir(const std::string& dir);
// Bytes of a file, or of everything below a folder.
std::optional<uint64_t> sizeForContentsAtPath(const std::string& path, ns::Error* error = nullptr);
// The folder under the user's folder of that kind, created with its parents when missing.
std::optional<std::string> findOrCreateDirectory(SearchPathDirectory directory, SearchPathDomain domain,
                                                 const std::string& appendPathComponent, ns::Error* error = nullptr);

}  // namespace VXFileManagerAdditions

namespace VXOperationQueueAdditions {

// Adds the operation to the queue after the delay on ns::clock() (timed by the main run loop);
// nothing happens when the queue is gone by then.
void scheduleOperation(const std::weak_ptr<ns::OperationQueue>& queue, const std::shared_ptr<ns::Operation>& operation,
                       double afterDelay);

}  // namespace VXOperationQueueAdditions
