#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

using VXMode = uint64_t;
using VXModes = std::vector<VXMode>;

// The answer when no mode fits (the largest signed integer, the stored files' not-found).
inline constexpr VXMode VXModeNotFound = 9223372036854775807ULL;

// The modes a document window went through, the most recent first. Guarded by its own
// re-entrant lock, so other threads may read it while the main thread records.
class VXModeService {
public:
    void addMode(VXMode mode);
    VXMode previousMode() const;
    // The most recent mode of the history that is one of the pattern's.
    VXMode modeForPattern(const VXModes& pattern) const;
    VXMode navigationMode() const;
    // The mode a reverted transition goes to.
    VXMode revertMode() const;
    // Entering Brush or Hand shortens the history to that mode and the one before it.
    void clipModes();
    VXModes modes() const;

private:
    mutable std::recursive_mutex mutex_;
    VXModes modes_;
};
