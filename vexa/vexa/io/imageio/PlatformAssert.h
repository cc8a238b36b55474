#pragma once

#include <stdexcept>
#include <string>

namespace vexa {

// A broken precondition of the platform reading path: raised, not reported, so that the
// reader's boundary turns it into its failure code (and reports it there, once).
inline void platformAssert(bool condition, const char* text, const char* module) {
    if (!condition)
        throw std::invalid_argument(std::string("Invalid parameter not satisfying: ") + text + " (" + module + ")");
}

}  // namespace vexa
