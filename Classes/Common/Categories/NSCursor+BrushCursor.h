#pragma once

#include <QCursor>
#include <QImage>
#include <QString>
#include <cstdint>

// Cursors of the canvas tools, made on demand (callers cache them until a brush value changes).
// Images are drawn in points at one pixel per point; angles are radians, counter-clockwise on
// screen as in the canvas's y-up geometry.
namespace VXBrushCursor {

// Centre mark of a brush cursor.
enum : uint64_t {
    VXBrushCursorTypeNone = 0,
    VXBrushCursorTypeErase = 1,
    VXBrushCursorTypePaint = 2,
    VXBrushCursorTypeAdjust = 3,  // the adjust arrows, on a 400 x 400 canvas
};

QCursor brushCursorWithDiameter(double diameter, double softness, bool erase, bool showsAdjustArrows);
QCursor brushCursorWithDiameter(double diameter, double softness, uint64_t cursorType);
// The image a brush cursor shows (for callers that compose it further).
QImage brushCursorImage(double diameter, double softness, uint64_t cursorType);

// The named bundle image turned about its centre, hot spot at the centre; the arrow when the
// image is missing.
QCursor cursorWithImageName(const QString& name, double rotationInRadians);
QCursor leftRightCursor(double angle);
QCursor rotationCursor(double angle);
QCursor resizingCursor(double angle);
QCursor rescalingCursor(double angle);
// The named image unturned, hot spot at its centre.
QCursor rotationCursorWithImageName(const QString& name);
QCursor rotationTopCursor();
QCursor rotationRightTopCursor();
QCursor rotationLeftTopCursor();
QCursor rotationLeftCursor();
QCursor rotationLeftBottomCursor();
QCursor rotationBottomCursor();
QCursor rotationRightBottomCursor();
QCursor rotationRightCursor();

// From the bundle image "poly_lasso_cursor", hot spot (15, 15); the cross when it is missing.
QCursor polygonalCursor();

}  // namespace VXBrushCursor
