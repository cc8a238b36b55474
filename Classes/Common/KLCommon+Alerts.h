#pragma once

#include <cstdint>
#include <string>

// The texts of the application's shared alerts.
namespace KLCommon {

// The image-size alert (type 0); other types have no text.
std::string messageTextForAlertType(int64_t type);
std::string informativeTextForAlertType(int64_t type);

}  // namespace KLCommon
