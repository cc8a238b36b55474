/*
 * Picks the font family by the start of the name and the weight by words inside it, then adds
 * DejaVu Sans as the second family.
 */
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"

namespace VXSystemFaces {

QFont fontWithName(const std::string& name, double pointSize) {
    const bool system = name.rfind("SF UI Text", 0) == 0 || name.rfind("SF UI Display", 0) == 0 ||
                        name.rfind("SFUIText", 0) == 0 ||
                        name.rfind("Helvetica Neue", 0) == 0 || name == ".AppleSystemUIFont";
    QFont font(system ? QStringLiteral("DejaVu Sans") : QString::fromStdString(name));
    // Qt does not accept a point size of zero or less, so 11 is used.
    font.setPointSizeF(pointSize > 0 ? pointSize : 11.0);
    if (name.find("Bold") != std::string::npos) font.setWeight(QFont::Bold);
    // Tested last, so Medium wins over Bold.
    if (name.find("Medium") != std::string::npos) font.setWeight(QFont::Medium);
    // Falls back to the stand-in face when the named one is not installed.
    font.setFamilies(QStringList{font.family(), QStringLiteral("DejaVu Sans")});
    return font;
}

}  // namespace VXSystemFaces
