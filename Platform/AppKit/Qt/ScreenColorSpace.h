#pragma once

#include <QImage>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScreen;
class QWidget;

namespace ns {

// Posted on the main thread, with the screen as sender, when the profile a screen shows its
// pixels in changes (its X property was set, replaced or removed, or the setting names another
// file).
inline constexpr const char* NSScreenColorSpaceDidChangeNotification = "NSScreenColorSpaceDidChangeNotification";

// The user default naming an ICC profile file that every screen is taken to show, in place of
// what the X server says.
inline constexpr const char* kVXDisplayProfilePathKey = "VXDisplayProfilePath";

// The colour profile of a screen. Without ICC bytes the screen is sRGB.
struct DisplayProfile {
    std::vector<uint8_t> icc;
    std::string description;  // the profile's own name, for logs
    bool isSRGB() const { return icc.empty(); }
};
using DisplayProfileRef = std::shared_ptr<const DisplayProfile>;

// What the window system tells of each screen's colour profile. On X11 that is the root window's
// "_ICC_PROFILE" property for the first screen and "_ICC_PROFILE_<n>" for screen n (the "ICC
// Profiles in X" convention colord and calibration tools follow), watched for changes; a profile
// that cannot be read leaves the screen sRGB, said once in the log. Main thread.
class ScreenColorSpace {
public:
    static ScreenColorSpace& shared();

    // Never null: sRGB when nothing better is known. The same object until the screen's profile
    // changes.
    DisplayProfileRef profileForScreen(QScreen* screen);
    // The profile of the screen the widget's window is on (the primary screen before it shows).
    DisplayProfileRef profileForWidget(const QWidget* widget);
    // Reads every screen's profile again; posts the change notification for those that changed.
    void reload();

    // A picture whose pixels are in `sourceIcc` (sRGB when empty) as the display shows it; the
    // picture itself when both are sRGB or no transform can be built between the two. One cached
    // transform per pair.
    static QImage convertedForDisplay(const QImage& image, const std::vector<uint8_t>& sourceIcc,
                                      const DisplayProfileRef& display);

    // Why a profile's bytes cannot serve as a display profile; empty when they can.
    static std::string unusableReason(const std::vector<uint8_t>& icc);

private:
    ScreenColorSpace();
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Calls `changed` whenever the profile of the widget's screen changes: the window moves to a
// screen with another profile, or its screen's profile is replaced. Lives as long as its owner
// keeps it; the widget may go first.
class ScreenProfileWatch {
public:
    ScreenProfileWatch(QWidget* widget, std::function<void()> changed);
    ~ScreenProfileWatch();
    ScreenProfileWatch(const ScreenProfileWatch&) = delete;
    ScreenProfileWatch& operator=(const ScreenProfileWatch&) = delete;
    // The profile the widget's screen has now.
    DisplayProfileRef profile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
