#pragma once

#include <QColor>
#include <optional>

#include "Platform/Foundation/Geometry.h"

class QWidget;

// Conveniences over views.
namespace VXViewExtensions {

// The pointer in the view's coordinates (y up from the bottom edge).
ns::Point mouseLocation(const QWidget* view);
// A point or rectangle of `from` in the coordinates of `view` (both y up); unchanged when either
// view is missing.
ns::Point convertPointFromView(const QWidget* view, ns::Point point, const QWidget* from);
ns::Rect convertRectFromView(const QWidget* view, const ns::Rect& rect, const QWidget* from);
// The view's background, filled behind its content.
void setColor(QWidget* view, const std::optional<QColor>& color);
std::optional<QColor> color(const QWidget* view);
// A 1-point border in the colour; none removes it.
void setBorderWithColor(QWidget* view, const std::optional<QColor>& color);
void setDebugBorder(QWidget* view);
// Keeps the view at its superview's size (the layout helpers' own rule).
void addSuperviewSizedConstraints(QWidget* view);

}  // namespace VXViewExtensions
