#pragma once

#include <QString>

#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"
#include "Platform/VXServices/VXSLocalization.h"

// The controls the option bars are laid out with, so that every bar looks alike.
namespace VXOptionBarControls {

inline QString localized(const char* key) { return QString::fromStdString(VXSLocalization::localizedStringForKey(key)); }

// A bar button 24 points high, wide enough for its title.
inline VXButton* makeButton(QWidget* parent, const char* name, const QString& title) {
    auto* b = new VXButton(parent);
    b->setObjectName(name);
    b->setText(title);
    b->setFixedHeight(24);
    b->setMinimumWidth(b->intrinsicContentSize().width() + 16);
    return b;
}

// A fine-tune caption in the bars' grey.
inline VXFineTuneTextField* makeLabel(QWidget* parent, const char* name, const char* key) {
    auto* l = new VXFineTuneTextField(parent);
    l->setObjectName(name);
    l->setStringValue(key);
    l->setStyleSheet("color: rgb(170, 176, 182);");
    return l;
}

// A popover still shown when its bar goes: it goes too, and its slider no longer reaches back.
inline void dropPopover(VXSingleSliderPopoverController* popover) {
    if (!popover || !popover->sliderView()) return;
    popover->sliderView()->valueDidChangeBlock = nullptr;
    if (QWidget* window = popover->sliderView()->window(); window && window->isVisible()) window->hide();
}

}  // namespace VXOptionBarControls
