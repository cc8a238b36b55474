/*
 * Builds the views, buttons and labels of option bars, sends their commands to the document and
 * closes their slider popovers. A control takes part in commands by carrying a "vxIdentifier"
 * property, which performReaction reads when the control is used.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarKit.h"

#include <QHBoxLayout>
#include <QPointer>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Platform/Foundation/Value.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace VXOptionBarKit {

QString localized(const char* key) { return QString::fromStdString(VXSLocalization::localizedStringForKey(key)); }

// The returned view has no parent and is the caller's to place; row receives the layout, which the
// view owns.
QWidget* makeBarView(const QString& name, QHBoxLayout*& row, int spacing) {
    auto* root = new QWidget;
    root->setObjectName(name);
    root->setAttribute(Qt::WA_TranslucentBackground);
    row = new QHBoxLayout(root);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(spacing);
    return root;
}

VXButton* makeButton(QWidget* parent, const char* name, const QString& title) {
    auto* b = new VXButton(parent);
    b->setObjectName(name);
    b->setText(title);
    b->setFixedHeight(24);
    // The title must be set by now, as the width is taken from it, plus 16 points of room.
    b->setMinimumWidth(b->intrinsicContentSize().width() + 16);
    return b;
}

VXFineTuneTextField* makeLabel(QWidget* parent, const char* name, const char* key) {
    auto* l = new VXFineTuneTextField(parent);
    l->setObjectName(name);
    l->setStringValue(key);
    l->setStyleSheet("color: rgb(170, 176, 182);");
    return l;
}

// Does nothing without a document, a reaction, a sender or an identifier. The sender is wrapped in
// a QPointer, so a kept value reads null after the widget is deleted.
void performReaction(const std::shared_ptr<VXDocument>& document, QWidget* sender) {
    auto reaction = document ? document->reaction() : nullptr;
    if (!reaction || !sender) return;
    const QString identifier = sender->property("vxIdentifier").toString();
    if (identifier.isEmpty()) return;
    reaction->reactionIdentifier(identifier.toStdString(), ns::Value::object(std::make_shared<QPointer<QWidget>>(sender)));
}

// Accepts null and a popover without a slider; a window already hidden is left as it is.
void dismissPopover(VXSingleSliderPopoverController* popover) {
    if (!popover || !popover->sliderView()) return;
    popover->sliderView()->valueDidChangeBlock = nullptr;
    if (QWidget* window = popover->sliderView()->window(); window && window->isVisible()) window->hide();
}

}  // namespace VXOptionBarKit
