#pragma once

#include <QString>
#include <memory>

#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"

class QHBoxLayout;
class QWidget;
class VXDocument;
class VXSingleSliderPopoverController;

// The controls every code-built option bar makes alike.
namespace VXOptionBarKit {

QString localized(const char* key);
// The see-through view of a bar with its row of controls (10 points in from either end).
QWidget* makeBarView(const QString& name, QHBoxLayout*& row, int spacing = 6);
// A bar button of the bar's height, wide enough for its title.
VXButton* makeButton(QWidget* parent, const char* name, const QString& title);
// A fine-tune label showing the localised key.
VXFineTuneTextField* makeLabel(QWidget* parent, const char* name, const char* key);

// Performs the command that the sender names by its "vxIdentifier" property, with the sender.
void performReaction(const std::shared_ptr<VXDocument>& document, QWidget* sender);
// Closes a popover that outlives its bar, its change block cut off first so nothing reaches back.
void dismissPopover(VXSingleSliderPopoverController* popover);

}  // namespace VXOptionBarKit
