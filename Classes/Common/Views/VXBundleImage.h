#pragma once

#include <QImage>
#include <QString>

#include "Platform/ImageIO/NSImage.h"

namespace VXBundleImage {
// The bundle image of that name ("Images/<name>.png" among the resources); null when missing.
QImage imageNamed(const QString& name);
// The picture of that name with a raster for each scale it ships at: "<name>.png" one pixel a
// point, "<name>@2x.png" two; empty when neither is there.
imageio::NSImage scaledImageNamed(const QString& name);
}  // namespace VXBundleImage
