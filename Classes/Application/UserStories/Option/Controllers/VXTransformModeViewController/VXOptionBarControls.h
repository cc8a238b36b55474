#pragma once

#include <QWidget>
#include <functional>

#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXCropTransformNumberFormatter.h"
#include "Platform/VXServices/Qt/VXEditableTextField.h"

class VXButton;
class VXSingleSliderPopoverController;

// What the crop and free-transform bars make and do alike: their buttons, their pixel-size
// fields, and the angle popover that may outlive them.
namespace VXOptionBarControls {

VXButton* makeButton(QWidget* parent, const char* name, const QString& title);
VXEditableTextField* makeSizeField(QWidget* parent, const char* name);
// The "×" between a width and a height field, in the bar's label colour.
QWidget* makeTimesLabel(QWidget* parent);
// Cuts a popover still shown loose from its bar and closes it.
void dismissSliderPopover(VXSingleSliderPopoverController* popover);

// Keystrokes the formatter refuses never reach the field.
void attachFormatter(VXEditableTextField* field, const VXCropTransformNumberFormatter* formatter);

// Writes the formatter's whole number back into the field (the fallback when the text gave none);
// true only when the text already was a whole number in range.
bool validateValueForTextField(VXEditableTextField* field, const VXCropTransformNumberFormatter& formatter,
                               uint64_t fallback);

// Return and Tab end the field's editing; Return then gives the keyboard to the bar, Tab to the
// field's next key view. The field keeps its next key view in "vxNextKeyView".
void installKeyHandling(VXEditableTextField* field, QWidget* bar);
void setNextKeyView(VXEditableTextField* field, QWidget* next);

// The answer of the bars' command hook: true when the command was handled here.
bool doCommandBySelector(QWidget* editor, const char* selector, QWidget* bar);

}  // namespace VXOptionBarControls
