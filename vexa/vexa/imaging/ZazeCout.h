#pragma once

#include <iostream>

namespace zaze {

// The library's console switch for diagnostics of the raw, camera-profile and image-input
// code. Every insertion is tested against the mute flag (the first member), which the library
// sets when it is loaded and never clears, so these lines stay silent in normal runs; a
// debugging session may clear it to see them on standard output.
struct ConsoleStream {
    bool muted = true;

    template <typename T>
    ConsoleStream& operator<<(const T& value) {
        if (!muted) std::cout << value;  // stdout: the console switch itself, muted from load on
        return *this;
    }
    ConsoleStream& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (!muted) std::cout << manipulator;  // stdout: as above
        return *this;
    }
};

extern ConsoleStream cout;

}  // namespace zaze
