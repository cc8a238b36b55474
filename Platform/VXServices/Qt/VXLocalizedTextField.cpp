/*
 * Uses the given text as the lookup key, so stringValue later returns the localised text, not the
 * key.
 */
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"

#include "Platform/VXServices/VXSLocalization.h"

void VXLocalizedTextField::setStringValue(const std::string& text) {
    setText(QString::fromStdString(VXSLocalization::localizedStringForKey(text)));
}
