#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXCropTransformNumberFormatter.h"
#include "Platform/VXServices/Qt/VXEditableTextField.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"

class QHBoxLayout;
class VXButton;
class VXAppStateService;
class VXEditorContext;
class VXMainModelProtocol;
class VXSingleSliderPopoverController;

// The controls the option bars are laid out with, so that every bar looks and behaves alike:
// buttons, captions, pixel-size fields and the slider popovers that may outlive their bar.
namespace VXOptionBarControls {

// The application state of the document a bar serves; empty once the document has gone.
std::shared_ptr<VXAppStateService> appStateOf(const std::shared_ptr<VXMainModelProtocol>& model);

// The see-through view of a bar with its row of controls (10 points in from either end).
QWidget* makeBarView(const QString& name, QHBoxLayout*& row, int spacing = 6);
// Performs the command that the sender names by its "vxIdentifier" property, with the sender.
void performReaction(const VXEditorContext& editor, QWidget* sender);

// A bar button 24 points high, wide enough for its title.
VXButton* makeButton(QWidget* parent, const char* name, const QString& title);

// A fine-tune caption in the bars' grey.
inline VXFineTuneTextField* makeLabel(QWidget* parent, const char* name, const char* key) {
    auto* l = new VXFineTuneTextField(parent);
    l->setObjectName(name);
    l->setStringValue(key);
    l->setStyleSheet("color: rgb(170, 176, 182);");
    return l;
}

// A popover still shown when its bar goes: it goes too, and its slider no longer reaches back.
void dismissSliderPopover(VXSingleSliderPopoverController* popover);
// A slider popover under the sender (slider values: minimum, maximum, default); slot points at
// it while it shows and is emptied when it closes, unless alive says the bar has gone.
VXSingleSliderPopoverController* presentSliderPopover(QWidget* sender, const std::array<int, 3>& values, double initial,
                                                      std::function<void(double)> valueDidChange,
                                                      VXSingleSliderPopoverController*& slot, std::weak_ptr<bool> alive);

VXEditableTextField* makeSizeField(QWidget* parent, const char* name);
// The "×" between a width and a height field, in the bar's label colour.
QWidget* makeTimesLabel(QWidget* parent);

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
