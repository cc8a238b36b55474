/*
 * Keeps the two optional colours and builds the small gradient widget from them when it is first
 * asked for.
 */
#include "Classes/Application/UserStories/Toolbar/Views/VXBiColorMenuItem.h"

VXBiColorMenuItem::VXBiColorMenuItem(const QString& title, int64_t tag, std::optional<QColor> top, std::optional<QColor> bottom,
                                     Action action)
    : VXASuperMenuItem(title, std::move(action)), topColor_(std::move(top)), bottomColor_(std::move(bottom)) {
    setTag(tag);
}

// The pointer clears itself if a parent widget has already destroyed the gradient, so nothing is
// deleted twice.
VXBiColorMenuItem::~VXBiColorMenuItem() { delete gradientView_.data(); }

GradientView* VXBiColorMenuItem::gradientView() {
    if (!gradientView_) {
        gradientView_ = new GradientView;
        gradientView_->setFixedSize(40, 14);
        gradientView_->setCornerRadius(2);
        // One missing colour is enough to hide the gradient.
        if (!topColor_ || !bottomColor_) {
            gradientView_->hide();
        } else {
            gradientView_->setTopColor(*topColor_);
            gradientView_->setBottomColor(*bottomColor_);
        }
    }
    return gradientView_;
}
