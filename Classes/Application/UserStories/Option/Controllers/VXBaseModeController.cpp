/*
 * Lays out a bar with a title at the start and a Done button at the end, and turns a click on Done
 * into a command sent through the view model.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXBaseModeController.h"

#include <QHBoxLayout>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarControls.h"
#include "Classes/Service/Services/VXUIConst.h"

namespace {
// The Escape command: the document decides what ending the mode means.
}  // namespace

void VXBaseModeController::loadView() {
    QHBoxLayout* row = nullptr;
    auto* root = VXOptionBarControls::makeBarView("VXBaseModeController", row);
    titleTextField_ = new VXLocalizedTextField(root);
    titleTextField_->setObjectName("titleTextField");
    titleTextField_->setStringValue("VIGNETTE");
    titleTextField_->setStyleSheet("color: rgb(170, 176, 182); font-weight: bold;");
    row->addWidget(titleTextField_);
    // The stretch takes up the spare width, which keeps Done at the far end.
    row->addStretch(1);
    doneButton_ = VXOptionBarControls::makeButton(root, "doneButton", vxLocalizedQString("Done"));
    row->addWidget(doneButton_);
    setView(root);
    // With root as the context object, the connection goes away together with the view.
    QObject::connect(doneButton_, &QAbstractButton::clicked, root, [this] { onDone(); });
}

void VXBaseModeController::onDone() {
    // Without a view model the click does nothing.
    if (auto model = velViewModel()) model->reactionWithMark(VXUIIdEscReaction);
}
