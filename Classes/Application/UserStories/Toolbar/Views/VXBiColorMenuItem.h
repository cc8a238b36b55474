#pragma once

#include <QColor>
#include <QPointer>
#include <optional>

#include "Classes/Application/UserStories/Toolbar/Views/GradientView.h"
#include "VXSharedClasses/VXASuperMenuItem.h"

// The menu row of one colour pair of the two-colour toning panel: its title and a gradient of
// its two colours ("Custom" has none and hides the gradient).
class VXBiColorMenuItem : public VXASuperMenuItem {
public:
    VXBiColorMenuItem(const QString& title, int64_t tag, std::optional<QColor> top, std::optional<QColor> bottom, Action action);
    ~VXBiColorMenuItem() override;

    const std::optional<QColor>& topColor() const { return topColor_; }
    const std::optional<QColor>& bottomColor() const { return bottomColor_; }
    // The row's gradient, made on first use.
    GradientView* gradientView();

private:
    std::optional<QColor> topColor_, bottomColor_;
    QPointer<GradientView> gradientView_;
};
