#pragma once

#include <QColor>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

// The interface constants of "UIProperties", read from the bundle's "UIProperties.plist" on
// first use and kept. Main thread.
namespace KLCommon {

std::optional<ns::Value> uiPropertiesObjectForKey(const std::string& key);
// A hexadecimal colour text, or {"string": text, "alpha": number}; nothing otherwise.
std::optional<QColor> uiPropertiesColorForKey(const std::string& key);
double uiPropertiesFloatForKey(const std::string& key);
bool uiPropertiesBoolForKey(const std::string& key);

}  // namespace KLCommon
