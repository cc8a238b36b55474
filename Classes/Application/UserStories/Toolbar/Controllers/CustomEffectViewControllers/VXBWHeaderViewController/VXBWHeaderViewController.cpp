/*
 * Builds a fixed-height header with a presets strip above a foldable area of parameter tabs.
 * loadView makes two empty containers and the button, then configure fills the containers with
 * child controllers that work on the same effect. A click on the button runs onAdvanced, which
 * flips close_, the one flag the height depends on.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXBWHeaderViewController/VXBWHeaderViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersPresetsViewController/VXEffectParametersPresetsViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersTabGroupsViewController/VXEffectParametersTabGroupsViewController.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"

// The layout has no spacing and no vertical margins, so the heights add up: the presets strip
// takes 45 points and, when open, the stretching tab container gets the other 202 - 45 = 157.
void VXBWHeaderViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXBWHeaderViewController");
    root->setFixedHeight(int(heightForCurrentState()));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 6, 0);
    presetsView_ = new VXContainer(root);
    presetsView_->setObjectName("presetsView");
    presetsView_->setFixedHeight(int(kClosedHeight));
    top->addWidget(presetsView_, 1);
    advancedButton_ = new VXAbstractButton(root);
    advancedButton_->setObjectName("advancedButton");
    advancedButton_->setText(QStringLiteral("…"));
    advancedButton_->setFixedSize(20, 20);
    top->addWidget(advancedButton_, 0, Qt::AlignVCenter);
    column->addLayout(top);
    tabGroupsView_ = new VXContainer(root);
    tabGroupsView_->setObjectName("tabGroupsView");
    column->addWidget(tabGroupsView_, 1);
    setView(root);
    // Held weakly, so the button does not keep the controller alive and a click after its end does
    // nothing.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    QObject::connect(advancedButton_, &QAbstractButton::clicked, advancedButton_, [weak] {
        if (auto me = std::static_pointer_cast<VXBWHeaderViewController>(weak.lock())) me->onAdvanced();
    });
}

// Needs the containers from loadView. Without an effect no groups are set, and both children get
// the null effect.
void VXBWHeaderViewController::configure() {
    tabGroups_ = std::make_shared<VXEffectParametersTabGroupsViewController>();
    if (effect_) tabGroups_->setGroups(effect_->tabGroups());
    tabGroups_->setEffect(effect_);
    tabGroupsView_->addContentWithFitToSize(tabGroups_->view());
    presets_ = std::make_shared<VXEffectParametersPresetsViewController>();
    presets_->setEffect(effect_);
    presetsView_->addContentWithFitToSize(presets_->view());
    validateHeightConstraint();
}

// Does nothing before the view loads. The tabs are hidden when closed because 45 - 45 leaves them
// no room.
void VXBWHeaderViewController::validateHeightConstraint() {
    if (!isViewLoaded()) return;
    view()->setFixedHeight(int(heightForCurrentState()));
    if (tabGroupsView_) tabGroupsView_->setVisible(!close_);
}

// The delegate is told last, so when it asks for the height it already gets the new one, 45 after
// the first click.
void VXBWHeaderViewController::onAdvanced() {
    close_ = !close_;
    validateHeightConstraint();
    if (delegate_) delegate_->mbHeaderHeightDidChangeWithItem(*this);
}

VX_REGISTER_CLASS(VXBWHeaderViewController)
