/*
 * Shows merge settings as toggle buttons and two popup menus, and writes the user's choices back
 * to the shared VXHDRSettings. The factory stores the inputs, loadView() creates the widgets, and
 * viewDidLoad() places them in their containers and fills them from the settings. From then on
 * each click goes through a change method, which updates the model and then whatever part of the
 * view depends on it. The menus are built on first use and kept for the controller's lifetime.
 */
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeSettingsController.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstdio>

#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXCollapsedContainer.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

namespace {

VXButton* makeButton(const QString& title, QWidget* parent) {
    auto* b = new VXButton(parent);
    b->setText(title);
    return b;
}

// The callbacks passed in capture a raw this, so the weak owner is tested before each call; a
// click that arrives after the controller has gone does nothing.
template <class F>
void onClick(VXButton* button, const std::weak_ptr<VXViewController>& owner, F f) {
    QObject::connect(button, &QAbstractButton::clicked, button, [owner, f] {
        if (owner.lock()) f();
    });
}

}  // namespace

// The numbers are the values stored as ghostAmount() and also the menu items' data, so they must
// stay unique and keep their meaning for settings already stored.
const std::vector<std::pair<int64_t, const char*>>& VXHDRMergeSettingsController::amountLevels() {
    static const std::vector<std::pair<int64_t, const char*>> levels = {
        {0, "Low"}, {1, "Medium"}, {2, "High"}, {3, "Very High"}};
    return levels;
}

// Builds titles such as "IMG_1 (EV +2.0)" from IMG_1.CR2 and 2, or "(EV -1.5)" for a negative
// value, where the minus comes from the number itself. A missing value counts as 0 and shows "0.0"
// without a sign.
std::string VXHDRMergeSettingsController::referenceTitle(const ns::URL& url, std::optional<float> ev) {
    const float value = ev.value_or(0.0f);
    char number[32];
    std::snprintf(number, sizeof number, "%.01f", double(value));
    return ns::path::deletingPathExtension(url.lastPathComponent()) + " (EV " + (value > 0 ? "+" : "") + number + ")";
}

std::shared_ptr<VXHDRMergeSettingsController> VXHDRMergeSettingsController::hdrSettingViewControllerWithURLs(
    const std::vector<ns::URL>& urls, const std::shared_ptr<VXHDRSettings>& settings,
    const std::weak_ptr<VXHDRUrlsByEvsProtocol>& delegate) {
    // The object must be owned by a shared_ptr, because the click and menu handlers take their
    // owner from weak_from_this().
    std::shared_ptr<VXHDRMergeSettingsController> c(new VXHDRMergeSettingsController());
    c->delegate_ = delegate;
    c->urls_ = urls;
    c->settings_ = settings;
    // The first file decides for the whole set; an empty list counts as not raw.
    c->isRaw_ = !urls.empty() && KLCommon::isRawImage(urls.front().path());
    return c;
}

VXHDRMergeSettingsController::~VXHDRMergeSettingsController() {
    // Both menus are created without a parent, so no widget tree would delete them.
    delete amountMenu_;
    delete referenceMenu_;
    // The popover's content goes with its controller, wherever it was shown.
    if (isViewLoaded()) delete view();
}

void VXHDRMergeSettingsController::loadView() {
    auto* root = new QWidget();
    root->setObjectName("VXHDRMergeSettingsController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    ghostReductionContainer_ = new VXCollapsedContainer(root);
    colorDenoiseContainer_ = new VXCollapsedContainer(root);
    chromaticAberrationContainer_ = new VXCollapsedContainer(root);
    column->addWidget(ghostReductionContainer_);
    column->addWidget(colorDenoiseContainer_);
    column->addWidget(chromaticAberrationContainer_);

    // The three row views have no parent until configure() hands them to their containers.
    ghostReductionView_ = new QWidget();
    auto* ghost = new QHBoxLayout(ghostReductionView_);
    ghost->setContentsMargins(0, 0, 0, 0);
    deghostingButton_ = makeButton(vxLocalizedQString("Ghost Reduction"), ghostReductionView_);
    amountButton_ = makeButton({}, ghostReductionView_);
    referenceImageButton_ = makeButton({}, ghostReductionView_);
    ghost->addWidget(deghostingButton_);
    ghost->addWidget(amountButton_);
    ghost->addWidget(referenceImageButton_);

    colorDenoiseView_ = new QWidget();
    auto* denoise = new QHBoxLayout(colorDenoiseView_);
    denoise->setContentsMargins(0, 0, 0, 0);
    colorDenoiseButton_ = makeButton(vxLocalizedQString("Color Denoise"), colorDenoiseView_);
    denoise->addWidget(colorDenoiseButton_);

    chromaticAberrationView_ = new QWidget();
    auto* aberration = new QHBoxLayout(chromaticAberrationView_);
    aberration->setContentsMargins(0, 0, 0, 0);
    chrpmaticAberationButton_ =
        makeButton(vxLocalizedQString("Chromatic Aberration Reduction"), chromaticAberrationView_);
    aberration->addWidget(chrpmaticAberationButton_);

    const std::weak_ptr<VXViewController> owner = weak_from_this();
    // The pushed state is flipped before the change method runs, since that method reads
    // isPushed() as the new value: a click on a button that is off first makes it pushed, and then
    // true is written to the settings.
    const auto toggle = [](VXButton* b) { b->setPushed(!b->isPushed()); };
    onClick(deghostingButton_, owner, [this, toggle] { toggle(deghostingButton_); changeGhostReduction(); });
    onClick(colorDenoiseButton_, owner, [this, toggle] { toggle(colorDenoiseButton_); changeColorDenoise(); });
    onClick(chrpmaticAberationButton_, owner,
            [this, toggle] { toggle(chrpmaticAberationButton_); changeChromaticAbberationReduction(); });
    onClick(amountButton_, owner, [this] { onAmountButton(amountButton_); });
    onClick(referenceImageButton_, owner, [this] { onReferenceImageButton(referenceImageButton_); });
    setView(root);
}

void VXHDRMergeSettingsController::viewDidLoad() { configure(); }

// The rows go into their containers before updateUI() decides which containers are visible. The
// amount menu is built here even without settings, when updateUI() returns early.
void VXHDRMergeSettingsController::configure() {
    ghostReductionContainer_->addContentView(ghostReductionView_);
    colorDenoiseContainer_->addContentView(colorDenoiseView_);
    chromaticAberrationContainer_->addContentView(chromaticAberrationView_);
    amountMenu();
    updateUI();
}

QMenu* VXHDRMergeSettingsController::amountMenu() {
    if (amountMenu_) return amountMenu_;
    amountMenu_ = new QMenu();
    const std::weak_ptr<VXViewController> owner = weak_from_this();
    for (const auto& [tag, title] : amountLevels()) {
        QAction* item = amountMenu_->addAction(vxLocalizedQString(title));
        item->setData(qlonglong(tag));
        item->setCheckable(true);
        // The menu is the connection's context and the item's parent, so handler and item
        // disappear together with it.
        QObject::connect(item, &QAction::triggered, amountMenu_, [this, owner, item] {
            if (owner.lock()) changeDeghostingAmount(item);
        });
    }
    return amountMenu_;
}

// Titles are computed once, on the first call, so urls_ and delegate_ have to be set before it.
// Each item's data is its index in urls_, the same number ghostRefImageIdx() holds.
QMenu* VXHDRMergeSettingsController::deghostingReferenceImageMenu() {
    if (referenceMenu_) return referenceMenu_;
    referenceMenu_ = new QMenu();
    const std::weak_ptr<VXViewController> owner = weak_from_this();
    for (size_t i = 0; i < urls_.size(); ++i) {
        QAction* item = referenceMenu_->addAction(QString::fromStdString(referenceTitle(urls_[i], evForURL(urls_[i]))));
        item->setData(qlonglong(i));
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, referenceMenu_, [this, owner, item] {
            if (owner.lock()) changeDeghostingReferenceImage(item);
        });
    }
    return referenceMenu_;
}

void VXHDRMergeSettingsController::setHdrSettingsModel(const std::shared_ptr<VXHDRSettings>& settings) {
    settings_ = settings;
    // Before the view exists only the model is replaced; configure() reads it once the view loads.
    if (isViewLoaded()) updateUI();
}

std::optional<float> VXHDRMergeSettingsController::evForURL(const ns::URL& url) const {
    return vxEvForURL(delegate_, url);
}

void VXHDRMergeSettingsController::updateItemsStateForMenu(QMenu* menu, int64_t tag) {
    // A function-local static delays the pixmap until the first call, because QPixmap needs a
    // running GUI application.
    static const QIcon tick(QPixmap::fromImage(VXBundleImage::imageNamed("menu_tick_mark")));
    for (QAction* item : menu->actions()) {
        const bool on = item->data().toLongLong() == tag;
        // A checkable action toggles itself when clicked, so picking the current item again would
        // untick it. Setting every item's state from the tag keeps exactly the matching one
        // ticked.
        item->setChecked(on);
        item->setIcon(on ? tick : QIcon());
    }
}

void VXHDRMergeSettingsController::updateUI() {
    if (!settings_ || !isViewLoaded()) return;
    colorDenoiseButton_->setPushed(settings_->colorDenoise());
    chrpmaticAberationButton_->setPushed(settings_->chromaticAbberationReduction());
    deghostingButton_->setPushed(settings_->ghostReduction());
    // Finds the button's caption through the item's data: an amount of 2 gives the localized
    // "High". A number without an item, such as a reference index in an empty file list, leaves
    // the caption blank.
    const auto titleOf = [](QMenu* menu, int64_t tag) {
        for (QAction* item : menu->actions())
            if (item->data().toLongLong() == tag) return item->text();
        return QString();
    };
    amountButton_->setText(titleOf(amountMenu(), settings_->ghostAmount()));
    referenceImageButton_->setText(titleOf(deghostingReferenceImageMenu(), settings_->ghostRefImageIdx()));
    validateGhostReduction();
    validateColorDenoise();
    validateChromaticAberation();
    updateItemsStateForMenu(amountMenu(), settings_->ghostAmount());
    updateItemsStateForMenu(deghostingReferenceImageMenu(), settings_->ghostRefImageIdx());
}

// Amount and reference image can be changed only while ghost reduction is on. The whole row needs
// at least two files, since a single image has nothing to be compared with.
void VXHDRMergeSettingsController::validateGhostReduction() {
    const bool on = settings_ && settings_->ghostReduction();
    amountButton_->setEnabled(on);
    referenceImageButton_->setEnabled(on);
    ghostReductionContainer_->setVisible(urls_.size() > 1, false);
}

void VXHDRMergeSettingsController::validateColorDenoise() { colorDenoiseContainer_->setVisible(isRaw_, false); }

// Unlike the other two rows, this one depends on neither the number nor the type of the files.
void VXHDRMergeSettingsController::validateChromaticAberation() {
    chromaticAberrationContainer_->setVisible(true, false);
}

void VXHDRMergeSettingsController::onReferenceImageButton(QWidget* sender) {
    QMenu* menu = deghostingReferenceImageMenu();
    const QSize size = menu->sizeHint();
    // Centres the menu on the button horizontally and starts it half the menu's height below the
    // button's top. With a button 100 wide and a menu of 160 by 90, the offset is 50 - 80 = -30
    // across and 45 down.
    menu->popup(sender->mapToGlobal(QPoint(sender->width() / 2 - size.width() / 2, size.height() / 2)));
}

void VXHDRMergeSettingsController::onAmountButton(QWidget* sender) {
    QMenu* menu = amountMenu();
    const QSize size = menu->sizeHint();
    menu->popup(sender->mapToGlobal(QPoint(sender->width() / 2 - size.width() / 2, size.height() / 2)));
}

// The index refers to this controller's urls_. It is set on the model without a call to store(),
// unlike the other choices.
void VXHDRMergeSettingsController::changeDeghostingReferenceImage(QAction* item) {
    settings_->setGhostRefImageIdx(item->data().toLongLong());
    updateUI();
}

void VXHDRMergeSettingsController::changeDeghostingAmount(QAction* item) {
    settings_->setGhostAmount(item->data().toLongLong());
    settings_->store();
    // Refreshes the amount button's caption and moves the tick to the chosen item.
    updateUI();
}

void VXHDRMergeSettingsController::changeGhostReduction() {
    settings_->setGhostReduction(deghostingButton_->isPushed());
    // The clicked button already shows its new state, so only the two dependent buttons need
    // refreshing, not the whole view.
    validateGhostReduction();
    settings_->store();
}

// No view update is needed, because the model takes over the state the button already shows and no
// other control depends on it.
void VXHDRMergeSettingsController::changeChromaticAbberationReduction() {
    settings_->setChromaticAbberationReduction(chrpmaticAberationButton_->isPushed());
    settings_->store();
}

void VXHDRMergeSettingsController::changeColorDenoise() {
    settings_->setColorDenoise(colorDenoiseButton_->isPushed());
    settings_->store();
}
