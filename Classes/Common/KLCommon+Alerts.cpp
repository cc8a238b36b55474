/*
 * Looks up the localized title and explanation of an alert by its type number; a type other than 0
 * gives empty strings.
 */
#include "Classes/Common/KLCommon+Alerts.h"

#include "Platform/VXServices/VXSLocalization.h"

namespace KLCommon {

std::string messageTextForAlertType(int64_t type) {
    return type == 0 ? VXSLocalization::localizedStringForKey("Incorrect image size") : std::string();
}
std::string informativeTextForAlertType(int64_t type) {
    return type == 0 ? VXSLocalization::localizedStringForKey("The minimum image size is 50x50 pixels.") : std::string();
}

}  // namespace KLCommon
