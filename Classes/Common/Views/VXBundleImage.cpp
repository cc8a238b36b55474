#include "Classes/Common/Views/VXBundleImage.h"

#include "Platform/Foundation/Bundle.h"

namespace VXBundleImage {

QImage imageNamed(const QString& name) {
    if (name.isEmpty()) return {};
    const std::string path = ns::Bundle::mainBundle().pathForResource(name.toStdString(), "png", "Images");
    return path.empty() ? QImage() : QImage(QString::fromStdString(path));
}

}  // namespace VXBundleImage
