/*
 * Shows a parameter's discrete values as a captioned button with a menu, and converts between menu
 * positions and parameter values. A choice in the menu goes to collectionSelected, which writes
 * the value and then marks the entry. A change from outside takes the opposite way, through
 * shownIndex to validateCollectionMenuWithIndex. Both meet in that one method, so the mark and the
 * button's title stay together.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXDiscreteParamViewController/VXDiscreteParamViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/Views/VXButton.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {
// The step between two entries' values.
constexpr double kDiscreteStep = 10.0;
}  // namespace

VXDiscreteParamViewController::VXDiscreteParamViewController() : VXParamViewController("VXDiscreteParamViewController") {}

void VXDiscreteParamViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    titleField_ = new QLabel(view);
    titleField_->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    titleField_->setStyleSheet("color: rgb(187, 187, 187);");
    popUp_ = new VXButton(view);
    popUp_->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    popUp_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(titleField_);
    layout->addStretch(1);
    layout->addWidget(popUp_);
    view->setFixedHeight(19);
    // The view is the connection's context, so the connection ends when the view is destroyed.
    QObject::connect(popUp_, &QAbstractButton::clicked, view, [this] { onCollectionButton(popUp_); });
    setView(view);
}

void VXDiscreteParamViewController::viewDidLoad() {
    titleField_->setText(parameter() ? QString::fromStdString(parameter()->name().value_or("")) : QString());
    validateCollectionMenuWithIndex(shownIndex());
}

// A value of 14 gives entry 1 and 15 gives entry 2. Without a parameter the first entry is meant;
// a value that is not finite gives -1, which matches no entry.
int64_t VXDiscreteParamViewController::shownIndex() const {
    if (!parameter()) return 0;
    // The range has to be tested before the cast, because converting a double outside the 64-bit
    // range is undefined.
    const double index = std::round(parameter()->value() / kDiscreteStep);
    // Beyond the 64-bit range there is no entry either.
    return std::isfinite(index) && std::fabs(index) < 9e18 ? int64_t(index) : -1;
}

const std::shared_ptr<VXASuperMenu>& VXDiscreteParamViewController::collectionMenu() {
    if (collectionMenu_) return collectionMenu_;
    collectionMenu_ = std::make_shared<VXASuperMenu>();
    collectionMenu_->setSettings(VXSuperMenuSettingsApplicationStyle::applicationStyle());
    // The callbacks are stored in a menu that this controller owns, so they hold it weakly; a
    // strong pointer would form a cycle and keep both alive. The cast is needed because the weak
    // pointer is of the base class.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    collectionMenu_->closeCallback = [weak] {
        if (auto self = std::static_pointer_cast<VXDiscreteParamViewController>(weak.lock()))
            if (self->popUp_) self->popUp_->setPushed(false);
    };
    const auto select = [weak](VXSuperMenuItem& item) {
        if (auto self = std::static_pointer_cast<VXDiscreteParamViewController>(weak.lock())) self->collectionSelected(item);
    };
    if (parameter() && parameter()->discreteValues())
        for (const std::string& entry : *parameter()->discreteValues())
            collectionMenu_->addItem(std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(entry), QString(), select));
    return collectionMenu_;
}

// Can run before the view exists, when a parameter change arrives early. The items are then marked
// without a title being set, and viewDidLoad repeats the call once the button is there.
void VXDiscreteParamViewController::validateCollectionMenuWithIndex(int64_t index) {
    const auto& items = collectionMenu()->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool on = index >= 0 && std::size_t(index) == i;
        items[i]->setState(on ? 1 : 0);
        if (on && popUp_) popUp_->setText(items[i]->title());
    }
}

// Finds the item by address, so entries with equal titles stay distinct. Choosing the third entry
// gives index 2 and sets the value 20.
void VXDiscreteParamViewController::collectionSelected(VXSuperMenuItem& item) {
    const auto& items = collectionMenu()->items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.get() == &item; });
    if (it == items.end()) return;
    const auto index = int64_t(it - items.begin());
    if (parameter()) parameter()->setValue(double(index) * kDiscreteStep);
    validateCollectionMenuWithIndex(index);
}

// The menu's close callback releases the button again, so the pushed state follows the menu. The
// click that releases it opens nothing.
void VXDiscreteParamViewController::onCollectionButton(VXButton* sender) {
    if (!sender) return;
    // The click pushes the button; a second click while the menu shows lets it go.
    sender->setPushed(!sender->isPushed());
    if (sender->isPushed()) collectionMenu()->popUpFromView(sender);
}

void VXDiscreteParamViewController::onChangePopUp(VXButton* sender) {
    if (sender) collectionMenu()->popUpFromView(sender);
}
