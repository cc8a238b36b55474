#include "Classes/Application/UserStories/Option/Controllers/VXBaseModeController.h"

#include <QHBoxLayout>

#include "Classes/Application/UserStories/Option/Controllers/VXOptionBarKit.h"

namespace {
// The Escape command: the document decides what ending the mode means.
constexpr int64_t kVXUIIdEscReactionMark = 193;
}  // namespace

void VXBaseModeController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXBaseModeController");
    root->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(10, 0, 10, 0);
    titleTextField_ = new VXLocalizedTextField(root);
    titleTextField_->setObjectName("titleTextField");
    titleTextField_->setStringValue("VIGNETTE");
    titleTextField_->setStyleSheet("color: rgb(170, 176, 182); font-weight: bold;");
    row->addWidget(titleTextField_);
    row->addStretch(1);
    doneButton_ = VXOptionBarKit::makeButton(root, "doneButton", VXOptionBarKit::localized("Done"));
    row->addWidget(doneButton_);
    setView(root);
    QObject::connect(doneButton_, &QAbstractButton::clicked, root, [this] { onDone(); });
}

void VXBaseModeController::onDone() {
    if (auto model = velViewModel()) model->reactionWithMark(kVXUIIdEscReactionMark);
}
