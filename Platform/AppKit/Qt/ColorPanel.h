#pragma once

#include <QColor>
#include <functional>

class QColorDialog;

namespace ns {

// The one colour panel of the application: a non-modal colour dialog that reports each change
// of its colour to the action of whoever opened it last.
class ColorPanel {
public:
    using Action = std::function<void(ColorPanel&)>;
    static ColorPanel& sharedColorPanel();

    QColor color() const { return color_; }
    // Sets the shown colour; the action is not told.
    void setColor(const QColor& color);
    // The new opener's action replaces the previous one; empty detaches the panel.
    void setAction(Action action) { action_ = std::move(action); }
    // Shows the panel (made on first use) in front.
    void orderFront();
    bool isVisible() const;
    // As the user picking a colour: stores it and tells the action.
    void pickColor(const QColor& color);

private:
    ColorPanel() = default;
    QColor color_ = Qt::white;
    Action action_;
    QColorDialog* dialog_ = nullptr;
};

}  // namespace ns
