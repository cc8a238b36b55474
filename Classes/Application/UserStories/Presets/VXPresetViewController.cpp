/*
 * Drives the preset strip: it shows one group's presets as cells, applies the picked one and keeps
 * the selection in step with the active layer. A group index goes through
 * updatePresetsForGroupIndex, which builds the list, to setPresets, which reloads the grid when
 * the list differs. Picking a cell installs layers and marks the preset in the model, the grid and
 * the cells; layer changes and restored history only move the marks. One thumbnail manager renders
 * the pictures and asks back here whether it may. A shared_ptr must own the controller before it
 * gets a model, because callbacks hold weak references from self().
 */
#include "Classes/Application/UserStories/Presets/VXPresetViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Presets/Bar/VXPresetGroupSelectionController.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXImageCache.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXSharedClasses/VXASuperPopoverController.h"

namespace {

// Positions in the group chooser. The first four are fixed rows and the groups proper follow, so
// index 6 is groupsWithoutCustom()[2].
constexpr int64_t kAllPresets = 0, kFavorites = 1, kUserPresets = 2, kGetMorePresets = 3, kFirstGroup = 4;

// Goes through QString because the names can hold UTF-8 letters that must not be upper-cased byte
// by byte.
std::string upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

bool associated(const VXPreset& p, const std::optional<std::string>& uuid) { return uuid && p.isAssociatedWithUUID(*uuid); }

}  // namespace

// ---- collection view ----

VXPresetCollectionView::VXPresetCollectionView(QWidget* parent) : QScrollArea(parent) {
    setObjectName("VXPresetCollectionView");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid keeps the size that reloadCollectionView gives it; a resizable widget would be
    // fitted to the viewport instead.
    setWidgetResizable(false);
    grid_ = new ns::GridView;
    grid_->setObjectName("presetGrid");
    setWidget(grid_);
}

// Scrolls just far enough to bring a cell into the visible part, which is first narrowed by the
// content insets. With no insets, a visible range of 0 to 600 and a cell from 520 to 690, d is 90
// and the bar moves to 90. A cell cut off on the left gives its own left edge as the scroll
// position. A cell already in view, or an empty rectangle, moves nothing.
void VXPresetCollectionView::scrollPresetAtIndexPathToVisible(size_t index) {
    if (!grid_) return;
    const QRect r = grid_->rectForItemAtIndex(index);
    QRect v = grid_->visibleRect();
    v.setLeft(v.left() + visibleContentInsets.left());
    v.setWidth(v.width() - visibleContentInsets.right());
    const int d = (r.x() + r.width()) - (v.x() + v.width());
    if (!r.isEmpty()) {
        if (d > 0)
            horizontalScrollBar()->setValue(v.x() - visibleContentInsets.left() + d);
        else if (v.x() > r.x())
            horizontalScrollBar()->setValue(r.x());
    }
    // Reported even when nothing moved: the controller uses it to renew the thumbnails of cells
    // that have come into view.
    if (grid_->delegate) grid_->delegate->gridViewDidScrollToItemAtIndex(*grid_, index);
}

// ---- controller ----

VXPresetViewController::VXPresetViewController() : VXViewController("VXPresetViewController") {}

// By now the weak references no longer lock and the popover's close callback does nothing, so both
// links are cut here by hand.
VXPresetViewController::~VXPresetViewController() {
    if (viewModel_) viewModel_->removeObserver(this);
    if (popover_) popover_->forceClosePopover(this);
}

// Null until a shared_ptr owns the controller, thus also in the constructor; whatever takes a weak
// reference from here has to run later.
std::shared_ptr<VXPresetViewController> VXPresetViewController::self() const {
    return std::dynamic_pointer_cast<VXPresetViewController>(std::const_pointer_cast<VXViewController>(weak_from_this().lock()));
}

void VXPresetViewController::setViewModel(const std::shared_ptr<VXPresetViewModelProtocol>& model) {
    if (model == viewModel_) return;
    if (viewModel_) viewModel_->removeObserver(this);
    // Set before the view is built, because viewDidLoad reads the model when it chooses the first
    // group.
    viewModel_ = model;
    if (!viewModel_) return;
    viewModel_->addObserver(std::dynamic_pointer_cast<VXModelObserver>(std::static_pointer_cast<VXViewController>(self())));
    setMainModel(viewModel_->mainModel());
    // Called for its effect: the view has to exist before the steps below, which write to the
    // label, the strip and the button.
    view();
    // The bar may come after the picture: it starts from what the document shows now.
    if (viewModel_->imageProcessor()) processorImageDidLoad(*viewModel_);
    validatePresetsForNewActiveLayer();
    validateOverlayPresetButton();
}

std::shared_ptr<VXIPLayer> VXPresetViewController::activeLayer() const {
    auto p = viewModel_ ? viewModel_->imageProcessor() : nullptr;
    return p ? p->activeLayer() : nullptr;
}

void VXPresetViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXPresetViewController");
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, KLCommon::uiPropertiesColorForKey("VXPresetViewControllerBackgroundColorKey").value_or(QColor(30, 30, 30)));
    root->setPalette(pal);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(6);
    auto* side = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    groupButton_ = new VXAbstractButton(root);
    groupButton_->setObjectName("groupButton");
    groupButton_->setText(QString::fromUtf8("\u2630"));
    groupButton_->setFixedSize(28, 28);
    QObject::connect(groupButton_, &QAbstractButton::clicked, root, [this] { groupAction(); });
    groupLabel_ = new QLabel(root);
    groupLabel_->setObjectName("groupLabel");
    groupLabel_->setWordWrap(true);
    groupLabel_->setFixedWidth(90);
    createOverlayPresetButton_ = new VXAbstractButton(root);
    createOverlayPresetButton_->setObjectName("createOverlayPresetButton");
    createOverlayPresetButton_->setText("+");
    createOverlayPresetButton_->setFixedSize(28, 28);
    createOverlayPresetButton_->setToolTip(vxLocalizedQString("Add a preset on top"));
    QObject::connect(createOverlayPresetButton_, &QAbstractButton::clicked, root, [this] { onOverlayPresetButton(); });
    // The buttons side by side above the group's name: the strip keeps the whole height.
    buttons->addWidget(groupButton_);
    buttons->addWidget(createOverlayPresetButton_);
    buttons->addStretch(1);
    side->addLayout(buttons);
    side->addWidget(groupLabel_);
    side->addStretch(1);
    row->addLayout(side);
    collectionContainer_ = new VXContainer(root);
    collectionContainer_->setObjectName("collectionContainer");
    row->addWidget(collectionContainer_, 1);
    // Lies in the container outside any layout; didUpdatePresetCollection gives it its place.
    alertTextField_ = new QLabel(collectionContainer_);
    alertTextField_->setObjectName("alertTextField");
    alertTextField_->setAlignment(Qt::AlignCenter);
    alertTextField_->hide();
    root->setMinimumHeight(int(kCellHeight));
    setView(root);
}

void VXPresetViewController::viewDidLoad() {
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPresetViewController> weak = self();
    // The observers below go through this helper, which holds the controller weakly and does
    // nothing once it is gone.
    auto on = [&](const char* name, std::function<void(VXPresetViewController&, const ns::Notification&)> f) {
        observations_.push_back(center.addObserver(name, nullptr, [weak, f](const ns::Notification& n) {
            if (auto s = weak.lock()) f(*s, n);
        }));
    };
    // The groups are reloaded first so that the new preset's group can be found in the chooser.
    // The last call is needed because selecting the group already shown returns early in
    // setPresetGroupIndex and would leave the new preset out.
    on(kVXAddPresetNotification, [](VXPresetViewController& s, const ns::Notification& n) {
        s.resetPresetGroups();
        // The preset service is the only sender, with the new preset as the object, alive while it posts.
        if (const auto* p = static_cast<const VXPreset*>(n.object); p && p->groupIdentifier())
            s.selectPresetGroupWithIdentifier(*p->groupIdentifier());
        s.updatePresetsForGroupIndex(uint8_t(s.presetGroupIndex_));
    });
    on(kVXRemovePresetNotification, [](VXPresetViewController& s, const ns::Notification&) {
        s.updatePresetsForGroupIndex(uint8_t(s.presetGroupIndex_));
    });
    on(VXPresetPackDidAddNotification, [](VXPresetViewController& s, const ns::Notification&) {
        s.resetPresetGroups();
        // The index is written directly and the list rebuilt at once: setPresetGroupIndex would do
        // nothing if the first group were already shown, although a new pack may now stand there.
        s.presetGroupSelectionController().setSelectedIndex(kFirstGroup);
        s.presetGroupIndex_ = kFirstGroup;
        s.updatePresetsForGroupIndex(kFirstGroup);
    });
    on(kVXPresetAmountDidChangeNotification, [](VXPresetViewController& s, const ns::Notification& n) {
        auto layer = s.activeLayer();
        const ns::Value* step = ns::find(n.userInfo, "step");
        if (!layer || !step) return;
        // The step is relative and may be negative: 0.95 plus 0.1 is held at 1, and 0.05 minus 0.1
        // at 0.
        layer->setEffectsAmount(std::clamp(layer->effectsAmount() + double(step->floatValue()), 0.0, 1.0));
    });
    on(kVXPresetAmountDidResetNotification, [](VXPresetViewController& s, const ns::Notification&) {
        if (auto layer = s.activeLayer()) layer->setEffectsAmount(1);
    });
    VXImageCache::globalCache().clearCache();
    // The grid comes before the group, because choosing a group fills the strip and needs
    // collectionView_ to exist.
    configCollectionView();
    configSelectedGroup();
    configNotificationsForPreviousLayers();
    validateOverlayPresetButton();
}

void VXPresetViewController::configCollectionView() {
    if (collectionView_) return;
    collectionView_ = new VXPresetCollectionView;
    auto* grid = collectionView_->grid();
    grid->dataSource = this;
    grid->layoutDelegate = this;
    grid->delegate = this;
    grid->itemVerticalSpacing = 10;
    grid->itemHorizontalMargin = 5;
    grid->registerItem("VXPresetCellController", [] { return VXPresetCellController::cell(); });
    collectionContainer_->addContentWithFitToSize(collectionView_);
    // The strip joins the container after the label and would otherwise cover it.
    alertTextField_->raise();
}

// Built on first use. The controller owns the chooser, so the callbacks hold the controller
// weakly; a strong reference would form a cycle and keep both alive.
VXPresetGroupSelectionController& VXPresetViewController::presetGroupSelectionController() {
    if (!presetGroupSelectionController_) {
        presetGroupSelectionController_ = std::make_unique<VXPresetGroupSelectionController>();
        std::weak_ptr<VXPresetViewController> weak = self();
        presetGroupSelectionController_->contentUpdatedCallback = [weak] {
            auto s = weak.lock();
            // While thumbnails may not update, the change is passed over; adjustPresetsVisibility
            // compares the groups again later.
            if (s && s->viewModel_ && s->viewModel_->allowThumbnailUpdating()) s->groupsCountDidChangeHandler();
        };
        presetGroupSelectionController_->selectionCallback = [weak](int64_t index) {
            auto s = weak.lock();
            if (!s) return;
            // Comes before the tracking call, which reads the group's name from the label this
            // step sets. The row for more presets opens a link, leaves the label as it was and is
            // not tracked.
            s->setPresetGroupIndex(index);
            if (index != kGetMorePresets && s->groupLabel_)
                VXTrackUserAction::fire(VXEditImageScreenAction::presetCategorySelectied(s->groupLabel_->text().toStdString()));
            if (s->popover_) {
                // Moved to a local first: the close callback resets popover_, and the object has
                // to live until closePopover returns.
                auto p = std::move(s->popover_);
                p->closePopover(s.get());
            }
        };
        presetGroupSelectionController_->deleteCallback = [weak](int64_t index) {
            if (auto s = weak.lock()) s->deleteGroupAtIndex(index);
        };
    }
    return *presetGroupSelectionController_;
}

const std::shared_ptr<VXThumbnailManager>& VXPresetViewController::thumbnailManager() {
    if (!thumbnailManager_)
        thumbnailManager_ = VXThumbnailManager::initWithDelegate(
            std::dynamic_pointer_cast<VXThumbnailManagerDelegate>(std::static_pointer_cast<VXViewController>(self())));
    return thumbnailManager_;
}

// ---- groups ----

void VXPresetViewController::resetPresetGroups() { presetGroupSelectionController().setGroups(VXPresetService::loadGroups()); }

// The starting position is, in this order, the first group during onboarding, the stored one, or
// the first group position plus the number of packs: with two packs that is 4 + 2 = 6. The groups
// are loaded first because the chooser counts the packs among them.
void VXPresetViewController::configSelectedGroup() {
    resetPresetGroups();
    auto& chooser = presetGroupSelectionController();
    const auto stored = ns::UserDefaults::standardUserDefaults().objectForKey(VXPresetGroupSelectedIndexKey);
    if (viewModel_ && viewModel_->isFromOnboarding())
        chooser.setSelectedIndex(kFirstGroup);
    else if (stored && stored->isNumber())
        chooser.setSelectedIndex(stored->integerValue());
    else
        chooser.setSelectedIndex(kFirstGroup + chooser.presetPackGroupCount());
    if (viewModel_) viewModel_->selectPreset(nullptr);
    setPresetGroupIndex(chooser.selectedIndex());
}

void VXPresetViewController::setPresetGroupIndex(int64_t index) {
    if (index == presetGroupIndex_) return;
    // The row for more presets is an action, not a group: with 5 shown, choosing 3 opens the link
    // and leaves 5 current, so 3 can be chosen again.
    if (index != kGetMorePresets) presetGroupIndex_ = index;
    updatePresetsForGroupIndex(uint8_t(index));
}

// Rebuilds the list and the label for a position; setPresets then decides whether the grid needs a
// reload. Before the view is loaded there is no label or strip to write to, so nothing happens.
void VXPresetViewController::updatePresetsForGroupIndex(uint8_t index) {
    if (!isViewLoaded()) return;
    if (collectionView_) collectionView_->show();
    auto& chooser = presetGroupSelectionController();
    Presets list = presets_;
    auto label = [&](int64_t type) {
        groupLabel_->setText(QString::fromStdString(upper(VXPresetGroupGetLocalizedName(uint64_t(type)).value_or(""))));
    };
    switch (index) {
        case kAllPresets:
            list = VXPresetService::allPresets();
            label(kAllPresets);
            break;
        case kFavorites:
            list.clear();
            for (const auto& p : VXPresetService::allPresets())
                if (p->isFavorite()) list.push_back(p);
            label(kFavorites);
            alertTextField_->setText(vxLocalizedQString("You have no favorite presets"));
            break;
        case kUserPresets:
            list = VXPresetService::loadPresetsFromGroupIdentifier(kVXCustomPresetGroupIdentifier).value_or(Presets{});
            label(kUserPresets);
            alertTextField_->setText(vxLocalizedQString("You have no custom user presets"));
            break;
        case kGetMorePresets: {
            const auto links = VXServiceUtils::externalProperties();
            if (const ns::Value* url = ns::find(links, "VXPresetPopUpMorePresets"))
                ns::Workspace::sharedWorkspace().openURL(url->stringValue());
            // Leaves before setPresets, so the strip and the label keep showing the current group.
            return;
        }
        default: {
            // Positions 0 to 3 are handled above, so the subtraction cannot go below zero; 6 gives
            // group 2.
            const size_t i = size_t(index) - kFirstGroup;
            const auto& groups = chooser.groupsWithoutCustom();
            if (i >= groups.size()) {
                // A group past the last one falls back to the first.
                chooser.setSelectedIndex(0);
                configSelectedGroup();
                return;
            }
            list = groups[i]->loadPresets();
            groupLabel_->setText(QString::fromStdString(upper(groups[i]->name())));
        }
    }
    setPresets(VXPresetService::sortPresets(list));
}

void VXPresetViewController::setPresets(const Presets& presets) {
    // Two lists are the same when they match in order, by pointer or by isEqualTo. An equal list
    // is skipped to spare the reload, and the old preset objects then stay in use. An empty list
    // always goes on, so the message is shown even when the list was empty before.
    const bool same = presets.size() == presets_.size() &&
                      std::equal(presets.begin(), presets.end(), presets_.begin(),
                                 [](const auto& a, const auto& b) { return a == b || (a && b && a->isEqualTo(b.get())); });
    if (same && !presets_.empty()) return;
    presets_ = presets;
    didUpdatePresetCollection();
}

void VXPresetViewController::didUpdatePresetCollection() {
    if (!presets_.empty()) updateThumbnailsClearCache(false);
    reloadCollectionView();
    alertTextField_->setGeometry(collectionContainer_->rect());
    alertTextField_->setVisible(presets_.empty());
    collectionView_->setVisible(!presets_.empty());
}

void VXPresetViewController::selectPresetGroupWithIdentifier(const std::string& identifier) {
    auto& chooser = presetGroupSelectionController();
    chooser.selectGroup(identifier);
    setPresetGroupIndex(chooser.selectedIndex());
}

// Brings the chooser up to the groups the service has now and moves the selection along. The old
// count has to be read before the chooser takes the new groups. With one group fewer, position 6
// moves to 5 while 4, the lowest group position, stays; with one more, 4 moves to 5. Equal counts
// leave the chooser alone and only the list is built anew.
void VXPresetViewController::groupsCountDidChangeHandler() {
    auto& chooser = presetGroupSelectionController();
    const size_t before = chooser.groups().size();
    const auto now = VXPresetService::loadGroups();
    if (now.size() < before) {
        if (presetGroupIndex_ < 5)
            chooser.setGroups(now);
        else
            shiftPresetGroupIndexOnValue(-1, now);
    } else if (now.size() > before) {
        if (presetGroupIndex_ < 4)
            chooser.setGroups(now);
        else
            shiftPresetGroupIndexOnValue(1, now);
    }
    updatePresetsForGroupIndex(uint8_t(presetGroupIndex_));
}

void VXPresetViewController::shiftPresetGroupIndexOnValue(int64_t shift, const std::vector<std::shared_ptr<VXPresetGroup>>& groups) {
    auto& chooser = presetGroupSelectionController();
    chooser.setSelectedIndex(presetGroupIndex_ + shift);
    chooser.setGroups(groups);
    setPresetGroupIndex(presetGroupIndex_ + shift);
}

void VXPresetViewController::groupAction() {
    // A press while the popover is open closes it. The move empties popover_ before closing, so
    // the next press opens a new one.
    if (popover_) {
        auto p = std::move(popover_);
        p->closePopover(this);
        if (groupButton_) groupButton_->setPushed(false);
        return;
    }
    resetPresetGroups();
    auto& chooser = presetGroupSelectionController();
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    chooser.configureWithMaxHeight(window ? window->height() - 250 : -250);
    chooser.reloadData();
    popover_ = std::make_shared<VXASuperPopoverController>(&chooser, window);
    popover_->blocksMouseMoveEventsOfOtherWindows = false;
    std::weak_ptr<VXPresetViewController> weak = self();
    // Closing can also come from elsewhere than the button, so the button's state and popover_ are
    // put back here too.
    popover_->closeCallback = [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (s->groupButton_) s->groupButton_->setPushed(false);
        s->popover_.reset();
    };
    if (groupButton_) {
        groupButton_->setPushed(true);
        // geometry() is in the parent's coordinates, so the parent has to be the anchor for the
        // rectangle to land on the button.
        QWidget* anchor = groupButton_->parentWidget() ? groupButton_->parentWidget() : groupButton_.data();
        popover_->presentPopoverFromRect(QRectF(groupButton_->geometry()), anchor, nullptr, 16, true);
    }
}

void VXPresetViewController::deleteGroupAtIndex(int64_t index) {
    if (popover_) popover_->closePopover(this);
    auto& chooser = presetGroupSelectionController();
    // Only groups proper can be removed: positions 0 to 3 turn negative here and are refused, as
    // is a position past the end.
    const int64_t i = index - kFirstGroup;
    if (i < 0 || size_t(i) >= chooser.groupsWithoutCustom().size()) return;
    // Held by its own pointer, because the chooser's list can be replaced while the alert runs.
    const auto group = chooser.groupsWithoutCustom()[size_t(i)];
    ns::Alert alert;
    alert.messageText = vxLocalized("Are you sure you want to remove") + " '" + group->name() + "'?";
    const std::string text = vxLocalized(
        "The category and all the presets will be removed.\nYou can always add these presets again by moving .%@ over the "
        "CorvaneHDR icon.");
    const std::string ext = VXPresetConstants::presetPackFileExtension().value_or("");
    const auto at = text.find("%@");
    alert.informativeText = at == std::string::npos ? text : text.substr(0, at) + ext + text.substr(at + 2);
    alert.buttons = {vxLocalized("Yes"), vxLocalized("Cancel")};
    // Yes is the first button and the only answer that deletes; the answer set here is that of
    // Cancel.
    alert.answerWithoutUser = ns::AlertSecondButtonReturn;
    if (alert.runModal() == ns::AlertFirstButtonReturn) {
        VXPresetService::deleteGroup(group);
        groupsCountDidChangeHandler();
    }
    popover_.reset();
}

// ---- cells and thumbnails ----

ns::Size VXPresetViewController::thumbnailSizeForPicture(ns::Size picture) {
    if (!(picture.width > 0 && picture.height > 0)) return {kThumbnailWidth, kThumbnailHeight};
    // The smaller ratio makes the picture fit the box in both directions with its shape kept, and
    // a small picture is enlarged. The lower limit of 1 keeps a very narrow picture from rounding
    // to a zero side.
    const double k = std::min(kThumbnailWidth / picture.width, kThumbnailHeight / picture.height);
    return {std::max(1.0, std::round(picture.width * k)), std::max(1.0, std::round(picture.height * k))};
}

ns::Size VXPresetViewController::thumbailSize() const {
    auto p = viewModel_ ? viewModel_->imageProcessor() : nullptr;
    if (!p) return {kThumbnailWidth, kThumbnailHeight};
    // A crop replaces the canvas before the turn is applied: an uncropped 6000 by 4000 picture in
    // orientation 6 is measured as 4000 by 6000.
    ns::Size area = p->canvasSize();
    if (const auto& crop = p->cropDescription(); crop && !crop->isIdentity()) area = crop->cropRect().size;
    // Orientations 5 to 8 turn the picture a quarter.
    if (p->orientation() > 4) std::swap(area.width, area.height);
    return thumbnailSizeForPicture(area);
}

// The key is made of the addresses of the low-resolution image, the layers in their order and the
// active layer, plus the preset's uuid and group. An added or moved layer or another active layer
// therefore gives a new key. Switching a layer on or off does not; that case goes through
// updateThumbnailsClearCache(true).
std::string VXPresetViewController::cacheKeyForPreset(const VXPreset& preset) const {
    auto p = viewModel_ ? viewModel_->imageProcessor() : nullptr;
    std::ostringstream key;
    auto* vexa = (p).get();
    key << (vexa ? static_cast<const void*>(vexa->originalLowResImage().get()) : nullptr) << "-(";
    if (p)
        for (const auto& l : p->layers()) key << static_cast<const void*>(l.get()) << ",";
    key << ")-" << static_cast<const void*>(p ? p->activeLayer().get() : nullptr) << "-" << preset.uuid().value_or("") << "-"
        << preset.groupIdentifier().value_or("");
    return key.str();
}

// One cell is kept for each index and used again on later reloads. The grid becomes its parent, so
// the collection view must exist by then.
VXPresetCellController* VXPresetViewController::cachedCellForIndexPath(size_t index) {
    auto& cell = cachedCells_[index];
    if (!cell) {
        cell = VXPresetCellController::cell();
        cell->setParent(collectionView_->grid());
    }
    return cell;
}

VXPresetCellController* VXPresetViewController::cellForItem(size_t index) const {
    return collectionView_ ? dynamic_cast<VXPresetCellController*>(collectionView_->grid()->itemAtIndex(index)) : nullptr;
}

QWidget* VXPresetViewController::gridViewItemAtIndex(ns::GridView&, size_t index) {
    if (index >= presets_.size()) return nullptr;
    const auto& preset = presets_[index];
    auto* cell = cachedCellForIndexPath(index);
    // A reused cell may still carry the state of another preset, so mark, amount and index are set
    // again.
    cell->setPushed(viewModel_ && associated(*preset, viewModel_->selectedPresetUUID()));
    cell->setAmount(preset->amount());
    cell->setIndex(index);
    cell->setDelegate(this);
    auto model = VXPresetCellViewModel::initWithPreset(preset, cacheKeyForPreset(*preset), thumbailSize(), thumbnailManager());
    // Pictures saved by reloadCollectionView are handed out in the order the cells are asked for,
    // one to each. With three saved, the fourth cell starts without one.
    if (!savedThumbnails_.empty()) {
        model->setTemporaryImage(savedThumbnails_.front());
        savedThumbnails_.erase(savedThumbnails_.begin());
    }
    cell->setViewModel(model);
    return cell;
}

QSizeF VXPresetViewController::visibleSizeOfGridView(ns::GridView&) {
    // Each cell takes 175 across and 5 is added once: four presets need 705.
    return {double(float(presets_.size()) * 175.0f + 5.0f), kCellHeight};
}

void VXPresetViewController::reloadCollectionView() {
    if (!collectionView_) return;
    auto* grid = collectionView_->grid();
    // The rendered pictures are collected from the old cells before reloadData gives them new
    // models; they serve as temporary images until the new thumbnails are ready.
    savedThumbnails_.clear();
    for (size_t i : grid->indexesForVisibleItems())
        if (auto* c = cellForItem(i); c && c->viewModel() && c->viewModel()->renderedImage().cgImage)
            savedThumbnails_.push_back(c->viewModel()->renderedImage());
    const QSizeF size = visibleSizeOfGridView(*grid);
    grid->resize(int(size.width()), int(size.height()));
    grid->reloadData();
    // The cells the reload did not use keep no model (and no pending render).
    for (auto& [i, c] : cachedCells_)
        if (c && i >= presets_.size()) c->setViewModel(nullptr);
}

// Renews the thumbnails of cells that are not in the current set yet. Without a list, the visible
// cells are renewed and become the set. With a list, the list becomes the set: with 2, 3, 4
// current and 3, 4, 5 given, only 5 is renewed and 2 is forgotten, so it is renewed when it comes
// back.
void VXPresetViewController::resetThumbnailsAtIndexPaths(const std::optional<std::vector<size_t>>& indexes) {
    if (!collectionView_) return;
    std::vector<size_t> renew;
    if (!indexes) {
        currentlyUpdatingIndexPaths_ = collectionView_->grid()->indexesForVisibleItems();
        renew = currentlyUpdatingIndexPaths_;
    } else {
        std::vector<size_t> kept;
        for (size_t i : *indexes) {
            if (std::find(currentlyUpdatingIndexPaths_.begin(), currentlyUpdatingIndexPaths_.end(), i) != currentlyUpdatingIndexPaths_.end())
                kept.push_back(i);
            else
                renew.push_back(i);
        }
        kept.insert(kept.end(), renew.begin(), renew.end());
        std::sort(kept.begin(), kept.end());
        currentlyUpdatingIndexPaths_ = kept;
    }
    const ns::Size size = thumbailSize();
    for (size_t i : renew)
        if (auto* c = cellForItem(i); c && c->viewModel()) {
            // The running render is cancelled first, and the size is set before the reset so that
            // the next render can use it.
            c->viewModel()->cancelThumbnailRender();
            c->viewModel()->setThumbnailSize(size);
            c->viewModel()->resetThumbnail();
        }
}

void VXPresetViewController::updateThumbnailsClearCache(bool clear) { thumbnailManager()->updateThumbnails(clear); }

bool VXPresetViewController::thumbnailManagerShouldDiscardPreviousUpdate(VXThumbnailManager&) {
    return viewModel_ && !viewModel_->isAnimating() && viewModel_->isPresetsVisible();
}

bool VXPresetViewController::thumbnailManagerShouldBeginUpdate(VXThumbnailManager&) {
    return viewModel_ && viewModel_->allowThumbnailUpdating();
}

std::shared_ptr<VXImageProcessorProtocol> VXPresetViewController::thumbnailManagerWantsImageProcessor(VXThumbnailManager&) {
    return viewModel_ ? viewModel_->imageProcessor() : nullptr;
}

// ---- applying and selection ----

void VXPresetViewController::gridViewDidSelectItemAtIndex(ns::GridView&, size_t index) {
    if (index >= presets_.size() || !viewModel_) return;
    const auto p = presets_[index];
    // Picking the selected preset again does nothing, so its layers are not built a second time.
    if (associated(*p, viewModel_->selectedPresetUUID())) return;
    viewModel_->reactionPresetSelect();
    if (auto layer = activeLayer()) layer->setWorkspace(nullptr);
    VXTrackUserAction::fire(VXEditImageScreenAction::presetSelected(p->name()));
    // Returns before the layers are in place: they are applied by a later block on the main queue,
    // and the marks and the scrolling below do not wait for it.
    VXPresetHelpers::installLayersCreatedWithPreset(p, viewModel_->imageProcessor());
    viewModel_->selectPreset(p);
    selectVisibleCellWithUUID(p->uuid());
    if (auto* cell = cellForItem(index))
        if (auto layer = activeLayer(); layer && layer->effectsAmount() != cell->amount()) layer->setEffectsAmount(cell->amount());
    collectionView_->scrollPresetAtIndexPathToVisible(index);
}

void VXPresetViewController::gridViewDidScrollToItemAtIndex(ns::GridView& grid, size_t) {
    resetThumbnailsAtIndexPaths(grid.indexesForVisibleItems());
}

void VXPresetViewController::gridViewDidUpdateMapForItem(ns::GridView& grid, QWidget* item, size_t index) {
    // Only the grid's selected item matters here. Its amount goes to the layer, and an equal
    // amount is not written again.
    if (!grid.selectedIndex() || *grid.selectedIndex() != index) return;
    auto* cell = dynamic_cast<VXPresetCellController*>(item);
    auto layer = activeLayer();
    if (!cell || !layer) return;
    if (layer->effectsAmount() != cell->amount()) layer->setEffectsAmount(cell->amount());
    cell->setPushed(true);
}

// One call moves the selection: the matching cells are pushed and the others released. They also
// take the active layer's amount when there is a layer.
void VXPresetViewController::selectVisibleCellWithUUID(const std::optional<std::string>& uuid) {
    auto layer = activeLayer();
    for (size_t i = 0; i < presets_.size(); ++i)
        if (auto* c = cellForItem(i); c && c->viewModel() && c->viewModel()->preset()) {
            c->setPushed(associated(*c->viewModel()->preset(), uuid));
            if (layer) c->setAmount(layer->effectsAmount());
        }
}

void VXPresetViewController::deselectVisibleCells() {
    for (size_t i = 0; i < presets_.size(); ++i)
        if (auto* c = cellForItem(i)) c->setPushed(false);
}

// The selection lives in the model, the grid and the cells, so they are cleared together. The
// picture's layers are not touched.
void VXPresetViewController::resetSelection() {
    if (viewModel_) viewModel_->selectPreset(nullptr);
    if (collectionView_) collectionView_->grid()->deselectAll();
    deselectVisibleCells();
}

// A preset missing from the current list scrolls nowhere, yet with shouldSelect the marks are
// still renewed, which leaves the cells unpushed.
void VXPresetViewController::scrollToCellWithUUID(const std::string& uuid, bool shouldSelect) {
    for (size_t i = 0; i < presets_.size(); ++i)
        if (presets_[i]->isAssociatedWithUUID(uuid)) collectionView_->scrollPresetAtIndexPathToVisible(i);
    if (shouldSelect) selectVisibleCellWithUUID(uuid);
}

// Shows the preset as selected without installing it; installing a picked preset is done in
// gridViewDidSelectItemAtIndex.
void VXPresetViewController::selectPreset(const std::shared_ptr<VXPreset>& preset) {
    if (!preset || !viewModel_) return;
    viewModel_->selectPreset(preset);
    if (preset->uuid()) scrollToCellWithUUID(*preset->uuid(), true);
}

// Rebuilds the selection from the active layer. The old one is dropped first, so a layer without a
// preset, or with one the service does not find, ends up unselected. The group is chosen before
// the preset because the preset is searched for in the list of the current group.
void VXPresetViewController::validatePresetsForNewActiveLayer() {
    resetSelection();
    auto p = viewModel_ ? viewModel_->imageProcessor() : nullptr;
    if (!p) return;
    viewModel_->setActiveLayer(p->activeLayer());
    if (auto layer = p->activeLayer(); layer && layer->presetUUID())
        if (auto preset = VXPresetService::extractPresetWithUUID(layer->presetUUID())) {
            if (preset->groupIdentifier()) selectPresetGroupWithIdentifier(*preset->groupIdentifier());
            selectPreset(preset);
        }
    configNotificationsForPreviousLayers();
    updateThumbnailsClearCache(true);
}

// Watches the layers that come before the active one: switching one of them on or off makes the
// thumbnails out of date. For layers A, B, C with B active, only A is watched. The old
// observations go first, so a layer is not watched twice, and this has to run again after a change
// of the active layer.
void VXPresetViewController::configNotificationsForPreviousLayers() {
    previousLayerObservations_.clear();
    auto p = viewModel_ ? viewModel_->imageProcessor() : nullptr;
    if (!p) return;
    const auto active = p->activeLayer();
    std::weak_ptr<VXPresetViewController> weak = self();
    for (const auto& layer : p->layers()) {
        if (layer == active) break;
        previousLayerObservations_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
            kVXImageLayerEnableStateDidChange, static_cast<const VXIPLayer*>(layer.get()), [weak](const ns::Notification&) {
                if (auto s = weak.lock()) s->updateThumbnailsClearCache(true);
            }));
    }
}

void VXPresetViewController::validateOverlayPresetButton() {
    if (!createOverlayPresetButton_) return;
    auto* vexa = (viewModel_ ? viewModel_->imageProcessor() : nullptr).get();
    // The button needs a processor that takes new layers and a preset that is already selected.
    createOverlayPresetButton_->setEnabled(vexa && vexa->canAddNewLayers() && viewModel_->selectedPresetUUID());
}

void VXPresetViewController::onOverlayPresetButton() {
    if (viewModel_) viewModel_->reactionOverlayPresetButton();
}

// ---- model ----

void VXPresetViewController::presetPanelVisibilityChanged(VXPresetViewModelProtocol& m) {
    if (m.allowThumbnailUpdating() && !thumbnailManager()->isAboutToUpdate()) updateThumbnailsClearCache(false);
}

void VXPresetViewController::processorImageDidLoad(VXPresetViewModelProtocol&) {
    // Assigned directly so that the list is built even when the position has not changed, a case
    // setPresetGroupIndex would skip.
    presetGroupIndex_ = presetGroupSelectionController().selectedIndex();
    updatePresetsForGroupIndex(uint8_t(presetGroupIndex_));
}

void VXPresetViewController::processorDidChangeActiveLayer(VXPresetViewModelProtocol&) {
    validatePresetsForNewActiveLayer();
    validateOverlayPresetButton();
}

void VXPresetViewController::workingProcessorDidChange(VXPresetViewModelProtocol&) {
    validatePresetsForNewActiveLayer();
    validateOverlayPresetButton();
}

void VXPresetViewController::historyStateDidRestore(VXPresetViewModelProtocol&, const ns::Notification& n) {
    const ns::Value* v = ns::find(n.userInfo, kVXHistoryStateKey);
    auto state = v ? v->objectAs<VXLayerState>() : nullptr;
    if (state && state->presetUUID()) {
        // The preset takes the restored amount before it is shown as selected; nothing is
        // installed here. If the service does not find the uuid the selection stays as it was, and
        // only a state without a preset, or no state, clears it.
        if (auto preset = VXPresetService::extractPresetWithUUID(state->presetUUID())) {
            preset->setAmount(state->amount());
            selectPreset(preset);
        }
    } else {
        resetSelection();
    }
    validateOverlayPresetButton();
}

void VXPresetViewController::adjustPresetsVisibility(VXPresetViewModelProtocol& m, const ns::Notification&) {
    if (!m.allowThumbnailUpdating()) return;
    // Group changes reported while thumbnails could not update were passed over by the chooser's
    // callback and are taken up here.
    groupsCountDidChangeHandler();
    // Changes made while the bar was hidden (a crop, a turn) asked for no render; catch up now.
    if (!thumbnailManager()->isAboutToUpdate()) updateThumbnailsClearCache(false);
}

void VXPresetViewController::leftOrRightArrowDidPress(VXPresetViewModelProtocol&, const ns::Notification& n) {
    if (!collectionView_) return;
    const ns::Value* left = ns::find(n.userInfo, kVXNotificationUserInfo);
    if (left && left->boolValue())
        collectionView_->grid()->moveLeft();
    else
        collectionView_->grid()->moveRight();
}

void VXPresetViewController::selectPresetByIndexNotification(VXPresetViewModelProtocol&, const ns::Notification& n) {
    const ns::Value* v = ns::find(n.userInfo, kVXNotificationPresetIndex);
    if (!v || !collectionView_) return;
    const int64_t i = v->integerValue();
    // The index counts within the group now shown; one outside it is ignored.
    if (i < 0 || size_t(i) >= presets_.size()) return;
    collectionView_->grid()->selectItemAtIndex(size_t(i));
}

void VXPresetViewController::selectPresetByGroupIDNotification(VXPresetViewModelProtocol&, const ns::Notification& n) {
    if (const ns::Value* v = ns::find(n.userInfo, kVXNotificationPresetGroupID)) selectPresetGroupWithIdentifier(v->stringValue());
}

void VXPresetViewController::layerPresetDidChange(VXPresetViewModelProtocol& m, const ns::Notification&) {
    auto layer = activeLayer();
    if (layer && layer->presetUUID())
        for (const auto& p : presets_)
            if (p->isAssociatedWithUUID(*layer->presetUUID())) {
                scrollToCellWithUUID(*layer->presetUUID(), true);
                // Choosing the group can replace presets_, the list being walked, so the loop has
                // to end right after it.
                if (m.isNeedValidatePresetGroup() && p->groupIdentifier()) selectPresetGroupWithIdentifier(*p->groupIdentifier());
                break;
            }
    validateOverlayPresetButton();
}

void VXPresetViewController::layerPresetAmountDidChange(VXPresetViewModelProtocol&) {
    if (!collectionView_) return;
    const auto selected = collectionView_->grid()->selectedIndex();
    auto layer = activeLayer();
    if (!selected || !layer) return;
    // The amount goes from the layer to the selected cell and its preset;
    // presetCellOpacityDidChange carries it the other way. When the grid holds no cell for the
    // selected index, the preset is left as it is too.
    if (auto* c = cellForItem(*selected)) {
        c->setAmount(layer->effectsAmount());
        if (c->viewModel() && c->viewModel()->preset()) c->viewModel()->preset()->setAmount(float(layer->effectsAmount()));
    }
}

// ---- cell delegate ----

void VXPresetViewController::presetCellUpdateClicked(VXPresetCellController& cell) {
    auto layer = activeLayer();
    auto preset = cell.viewModel() ? cell.viewModel()->preset() : nullptr;
    if (!layer || !preset || !viewModel_) return;
    deselectVisibleCells();
    cell.setPushed(true);
    cell.setAmount(layer->effectsAmount());
    // The preset has to take over the layer's settings before the install, which serializes it at
    // once; in the other order the old settings would be put back on the picture.
    preset->setLayersInfo(layer->serialize());
    VXPresetHelpers::installLayersCreatedWithPreset(preset, viewModel_->imageProcessor());
    VXPresetService::updatePreset(preset);
    cell.viewModel()->resetThumbnail();
}

void VXPresetViewController::presetCellFavoriteDidClick(VXPresetCellController& cell, bool favorite) {
    auto preset = cell.viewModel() ? cell.viewModel()->preset() : nullptr;
    if (!preset || !preset->uuid()) return;
    if (favorite || presetGroupIndex_ != kFavorites) {
        preset->setIsFavorite(favorite);
    } else {
        preset->setIsFavorite(false);
        presets_.erase(std::remove(presets_.begin(), presets_.end(), preset), presets_.end());
    }
    VXPresetService::setFavorite(favorite, *preset->uuid());
    if (presetGroupIndex_ == kFavorites) updatePresetsForGroupIndex(kFavorites);
}

void VXPresetViewController::presetCellOpacityDidChange(VXPresetCellController& cell, double value, bool last) {
    auto preset = cell.viewModel() ? cell.viewModel()->preset() : nullptr;
    auto layer = activeLayer();
    if (!preset || !layer) return;
    (void)last;
    // The value goes to the layer and the preset alike, so a cell built later from
    // preset->amount() shows the same amount.
    layer->setEffectsAmount(value);
    preset->setAmount(float(value));
}

VX_REGISTER_CLASS(VXPresetViewController)
