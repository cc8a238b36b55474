#pragma once

#include <functional>
#include <string>
#include <vector>

// The files that could not be opened, listed in one modal window. A plain list for now; the start
// screen brings its own look.
class VXFileOpenResultsWindow {
public:
    using Presenter = std::function<void(const std::vector<std::string>& fileNames)>;

    VXFileOpenResultsWindow() = delete;

    // Runs modally; headless, the list goes to standard error instead.
    static void runModalWithFileNames(const std::vector<std::string>& fileNames);
    // Replaces the window (tests); an empty presenter restores it. Returns the previous one.
    static Presenter setPresenter(Presenter presenter);
};
