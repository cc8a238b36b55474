#pragma once

#include <QFont>
#include <QStringList>
#include <string>

// The platform faces the interface names ("SF UI Text", "SF UI Text Regular", "SFUIText-Regular",
// "Helvetica Neue") mapped, in this one place, to the Debian face that stands in for them (DejaVu Sans), at the
// same point size. Unknown names are asked for as they stand.
namespace VXSystemFaces {
QFont fontWithName(const std::string& name, double pointSize);
}  // namespace VXSystemFaces
