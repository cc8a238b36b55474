#pragma once

#include <QString>
#include <string>

#include "Platform/VXServices/VXSLocalization.h"

// The text of a key for a widget.
inline QString vxLocalizedQString(const std::string& key) { return QString::fromStdString(vxLocalized(key)); }
