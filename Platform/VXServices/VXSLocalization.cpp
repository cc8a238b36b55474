/*
 * The key itself is the text; the comment argument is ignored.
 */
#include "Platform/VXServices/VXSLocalization.h"

std::string VXSLocalization::localizedStringForKey(const std::string& key, const std::string&) { return key; }
