#include "Platform/VXServices/Qt/VXEditableTextField.h"

void VXEditableTextField::finishEditing() {
    if (!hasFocus()) return;
    deselect();
    // Losing the focus is what ends an edit for the field itself: it emits editingFinished.
    clearFocus();
}
