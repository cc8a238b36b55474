#pragma once

#include <functional>
#include <string>

class QWidget;

// The sheet that names a new preset. The callback gets (cancelled, the trimmed name, option) and
// answers whether the name was taken in (false keeps the sheet open with "This name is already
// taken"). The sheet itself is the presets panel's; until it exists nothing opens and
// executeForWindow answers false.
class VXPresetCreationWindow {
public:
    using Callback = std::function<bool(bool cancelled, const std::string& name, int option)>;
    static constexpr const char* kNameTakenMessage = "This name is already taken";
    static bool executeForWindow(QWidget* window, const std::string& title, const std::string& text,
                                 const std::string& okButtonTitle, const Callback& callback);
};
