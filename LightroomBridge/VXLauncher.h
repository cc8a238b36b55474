#pragma once

#include <memory>
#include <string>
#include <vector>

// Starts the editor in plug-in mode for a Lightroom plug-in and, when asked, waits until it quits.
class VXLauncher {
public:
    // The editor's bundle identifier (the application's own).
    static std::string targetedAppId();
    // The editor the desktop knows by that identifier (see ns::Workspace); empty when none.
    static std::string targetedAppURL();
    // The executable of an editor location: the program itself, or the one a bundle folder
    // names ("Resources/Info.plist" or "Contents/Info.plist", CFBundleExecutable beside it or
    // in "Contents/MacOS"); empty when the location is no editor of `targetedAppId` (compared
    // without regard to case). A program the desktop gave for the identifier counts as it.
    static std::string editorExecutable(const std::string& url, bool fromWorkspace);

    // Silent: the editor's program runs as a child. Otherwise it starts as a new instance.
    // Waiting returns once it has ended. False when it could not be started.
    bool launchApplicationAtURL(const std::string& url, const std::vector<std::string>& arguments, bool waitUntilFinish,
                                bool silent);
};

class QDialog;
class QIcon;

// The launcher's small alert: a window when someone can answer, else a line on standard error.
class VXAlert {
public:
    std::string title;
    std::string message;
    void run();
    // The window, 450 x 140 and not yet shown: the host's icon 20 from the left and the top (an
    // empty 50 x 50 area without one), the bold title and the message below it beside the icon,
    // OK 80 wide 20 from the right and the bottom, which ends it.
    std::unique_ptr<QDialog> makeWindow(const QIcon& hostIcon) const;
    // The program that started the launcher (the catalogue application), logged as "Path: ...";
    // empty when it cannot be told.
    static std::string hostPath();
};

// The whole program; always 0.
int VXLightroomBridgeMain(int argc, char** argv);

inline constexpr const char* kVXLightroomBridgeVersion = "1.0.11";
