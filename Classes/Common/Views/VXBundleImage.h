#pragma once

#include <QImage>
#include <QString>

namespace VXBundleImage {
// The bundle image of that name ("Images/<name>.png" among the resources); null when missing.
QImage imageNamed(const QString& name);
}  // namespace VXBundleImage
