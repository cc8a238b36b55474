#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/TouchBarButton.h"

namespace ns {

// The platform's own item identifiers.
inline constexpr const char* TouchBarItemIdentifierFixedSpaceSmall = "NSTouchBarItemIdentifierFixedSpaceSmall";
inline constexpr const char* TouchBarItemIdentifierOtherItemsProxy = "NSTouchBarItemIdentifierOtherItemsProxy";

// No window system here shows a touch bar, so these are plain objects: what a touch bar would
// show and what a touch would do, for the controllers that fill it and for their tests.

// A text on the bar.
struct TouchBarLabel {
    std::string text;
};

// A slider with its range; a move sets the value and runs the action.
class TouchBarSlider {
public:
    double minValue = 0, maxValue = 0, value = 0;
    std::function<void(TouchBarSlider&)> action;
    void slideTo(double v) {
        value = v;
        if (action) action(*this);
    }
};

// A segmented control: each segment an image, a tag and a width.
class TouchBarSegmentedControl {
public:
    struct Segment {
        std::string imageName;
        int64_t tag = 0;
        double width = 0;
        double imageInset = 0;  // points from the left edge the image is drawn at
    };
    enum class Tracking { SelectOne, Momentary };
    enum class Style { Automatic, Separated };
    std::vector<Segment> segments;
    Tracking tracking = Tracking::SelectOne;
    Style style = Style::Automatic;
    int64_t selectedSegment = -1;
    std::function<void(TouchBarSegmentedControl&)> action;
    void select(int64_t index) {
        selectedSegment = index;
        if (action) action(*this);
    }
    int64_t selectedTag() const {
        return selectedSegment >= 0 && selectedSegment < int64_t(segments.size()) ? segments[size_t(selectedSegment)].tag
                                                                                 : -1;
    }
};

class TouchBarScrubber;

// What a scrubber shows, and hears when an item is chosen.
class TouchBarScrubberDelegate {
public:
    virtual ~TouchBarScrubberDelegate() = default;
    virtual int64_t numberOfItemsForScrubber(TouchBarScrubber&) = 0;
    virtual std::string scrubberTextForItemAtIndex(TouchBarScrubber&, int64_t) = 0;
    virtual void scrubberDidSelectItemAtIndex(TouchBarScrubber&, int64_t) {}
};

// A strip of text items to pick one from.
class TouchBarScrubber {
public:
    double width = 0, height = 0, maxWidth = 0;
    double itemWidth = 0, itemHeight = 0;
    bool showsAdditionalContentIndicators = false;
    bool showsArrowButtons = false;
    bool continuous = false;  // a flow layout in free (not fixed) mode scrolls freely
    std::string itemIdentifier;
    double backgroundWhite = 0;
    RGBAColor selectionColor;
    double selectionCornerRadius = 0;
    TouchBarScrubberDelegate* delegate = nullptr;

    int64_t selectedIndex() const { return selectedIndex_; }
    // Programmatic: the delegate is not told.
    void setSelectedIndex(int64_t index) { selectedIndex_ = index; }
    // A touch on an item.
    void selectItemAtIndex(int64_t index) {
        selectedIndex_ = index;
        if (delegate) delegate->scrubberDidSelectItemAtIndex(*this, index);
    }
    int64_t numberOfItems() { return delegate ? delegate->numberOfItemsForScrubber(*this) : 0; }
    std::string textForItemAtIndex(int64_t index) { return delegate ? delegate->scrubberTextForItemAtIndex(*this, index) : ""; }

private:
    int64_t selectedIndex_ = -1;
};

// A view on the bar: the controls it holds and the layout it was given, in the platform's
// visual format.
class TouchBarView {
public:
    std::vector<std::shared_ptr<TouchBarButton>> buttons;
    std::vector<std::shared_ptr<TouchBarView>> subviews;
    std::vector<std::string> layoutFormats;
    double width = 0, height = 0;
    std::optional<double> backgroundWhite;
    std::shared_ptr<TouchBarLabel> label;
    std::shared_ptr<TouchBarScrubber> scrubber;
    std::shared_ptr<TouchBarSegmentedControl> segmentedControl;
    // The button with the title or image, if the view holds it.
    std::shared_ptr<TouchBarButton> buttonWithTitle(const std::string& title) const {
        for (const auto& b : buttons)
            if (b->title() == title) return b;
        return nullptr;
    }
};

class TouchBar;

// One item of a bar. A custom item shows a view or a view controller's content; a slider item
// a slider; a group item a bar of its own.
class TouchBarItem {
public:
    explicit TouchBarItem(std::string identifier) : identifier_(std::move(identifier)) {}
    virtual ~TouchBarItem() = default;
    const std::string& identifier() const { return identifier_; }

private:
    std::string identifier_;
};

class CustomTouchBarItem : public TouchBarItem {
public:
    using TouchBarItem::TouchBarItem;
    std::shared_ptr<TouchBarView> view;
    // The controller of the item's content, kept alive by the item (held by its own type).
    std::any viewController;
};

class SliderTouchBarItem : public TouchBarItem {
public:
    using TouchBarItem::TouchBarItem;
    std::shared_ptr<TouchBarSlider> slider = std::make_shared<TouchBarSlider>();
    std::string label;
};

class GroupTouchBarItem : public TouchBarItem {
public:
    using TouchBarItem::TouchBarItem;
    std::shared_ptr<TouchBar> groupTouchBar;
};

// Makes the items a bar asks for.
class TouchBarDelegate {
public:
    virtual ~TouchBarDelegate() = default;
    // Nothing for an identifier it does not know.
    virtual std::shared_ptr<TouchBarItem> makeItemForIdentifier(TouchBar& touchBar, const std::string& identifier) = 0;
};

// A bar: its items by identifier, made by the delegate when first asked for and kept.
class TouchBar {
public:
    TouchBarDelegate* delegate = nullptr;
    std::vector<std::string> defaultItemIdentifiers;

    std::shared_ptr<TouchBarItem> itemForIdentifier(const std::string& identifier) {
        if (auto it = items_.find(identifier); it != items_.end()) return it->second;
        auto item = delegate ? delegate->makeItemForIdentifier(*this, identifier) : nullptr;
        if (item) items_[identifier] = item;
        return item;
    }
    // The items shown, in order: the platform's own identifiers and unknown ones make none.
    std::vector<std::shared_ptr<TouchBarItem>> shownItems() {
        std::vector<std::shared_ptr<TouchBarItem>> shown;
        for (const auto& id : defaultItemIdentifiers) {
            if (id == TouchBarItemIdentifierFixedSpaceSmall || id == TouchBarItemIdentifierOtherItemsProxy) continue;
            if (auto item = itemForIdentifier(id)) shown.push_back(item);
        }
        return shown;
    }

private:
    std::map<std::string, std::shared_ptr<TouchBarItem>> items_;
};

}  // namespace ns
