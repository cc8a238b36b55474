/*
 * Swaps a parameter's value with its default and back.
 */
#include "VXCore/ImageProcessing/VXIgnoreDisablingLayer/VXIgnoreDisablingParameter.h"

void VXIgnoreDisablingParameter::setIgnoreDisabling(bool ignore) {
    // Without this check, a second true would save the parked default over the user's value.
    if (ignore == ignoreDisabling_) return;
    ignoreDisabling_ = ignore;
    validateVisibleValue();
}

void VXIgnoreDisablingParameter::validateVisibleValue() {
    if (ignoreDisabling_) {
        restoredValue_ = value();
        setValue(defaultValue());
    } else {
        setValue(restoredValue_);
    }
}
