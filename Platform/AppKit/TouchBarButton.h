#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ns {

// An sRGB colour with components from 0 to 1.
struct RGBAColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    static RGBAColor fromRGB255(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    bool operator==(const RGBAColor&) const = default;
};

// A button of the touch bar. No window system here shows a touch bar, so it is a plain object:
// its title, image, identifier, bezel colour (none: the system default) and action, which
// press() runs as a touch would.
class TouchBarButton {
public:
    TouchBarButton() = default;
    TouchBarButton(std::string title, std::string imageName, std::string identifier)
        : title_(std::move(title)), imageName_(std::move(imageName)), identifier_(std::move(identifier)) {}

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    const std::string& imageName() const { return imageName_; }
    void setImageName(const std::string& n) { imageName_ = n; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(const std::string& i) { identifier_ = i; }
    const std::optional<RGBAColor>& bezelColor() const { return bezelColor_; }
    void setBezelColor(std::optional<RGBAColor> c) { bezelColor_ = c; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // On or off, for the buttons that keep a state.
    bool state() const { return state_; }
    void setState(bool on) { state_ = on; }
    enum class Type { Default, MomentaryPushIn, PushOnPushOff };
    Type buttonType() const { return type_; }
    void setButtonType(Type t) { type_ = t; }
    // A fixed width in points; 0 sizes to fit.
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    // The action also runs when the touch begins (not only when it ends).
    bool sendsActionOnTouchDown() const { return sendsOnDown_; }
    void setSendsActionOnTouchDown(bool s) { sendsOnDown_ = s; }

    void setAction(std::function<void(TouchBarButton&)> action) { action_ = std::move(action); }
    // A touch: a push-on/push-off button flips its state first, as the platform does.
    void press() {
        if (!enabled_) return;
        if (type_ == Type::PushOnPushOff) state_ = !state_;
        if (action_) action_(*this);
    }

private:
    std::string title_, imageName_, identifier_;
    std::optional<RGBAColor> bezelColor_;
    bool enabled_ = true;
    bool state_ = false;
    Type type_ = Type::Default;
    double width_ = 0;
    bool sendsOnDown_ = false;
    std::function<void(TouchBarButton&)> action_;
};

}  // namespace ns
