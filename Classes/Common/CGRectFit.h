#pragma once

#include "Platform/Foundation/Geometry.h"

// The largest rectangle of the target's aspect ratio centred in the source, on whole pixels: the
// crop of an image of the source size for a thumbnail of the target size. Empty when either size
// has no area.
ns::Rect CGRectFit(ns::Size source, ns::Size target);
