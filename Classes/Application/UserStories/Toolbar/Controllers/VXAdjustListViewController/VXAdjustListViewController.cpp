/*
 * Shows the active layer's filters as a scrolling list, with a header above it and a lens and
 * transform panel that slides down over it. A fixed pool of row controllers is made once; the
 * outline asks this class for them through its data source and delegate calls, and reconfiguring
 * hands each filter row the layer at its position. Layer, document and mode notifications schedule
 * a reconfigure, restart the observations or start the panel's slide. All geometry is set in
 * layoutList(). The footer is a small controller of its own that follows the active layer.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXAdjustListViewController.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayerEffectsAmountViewController/VXLayerEffectsAmountViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXLensAndTransformAdjustVC.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewModel.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXArrowBackgroundView.h"
#include "Classes/Common/KLCommon+LayerEffects.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXNotificationObserver.h"
#include "Classes/Common/VXPlatformAdditions.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"

namespace {

// Names the hold on a mode transition; the retain and the release in runLensAnimation() must use
// the same key.
constexpr const char* kLensTransitHold = "VXAdjustListViewController.lens";
constexpr double kHeaderHeight = 40;

// The two modes share one panel, so most code here treats them as one.
bool isLensMode(VXMode mode) { return mode == VXModeFilterLensCorrection || mode == VXModeFilterTransform; }

// A plain row whose view is the workspace selection's container.
class WorkspaceRow : public ns::ViewController {
public:
    // The container is made by the list's loadView(); this row only wraps it so that it can sit in
    // the pool beside the filter rows.
    explicit WorkspaceRow(QWidget* container) { setView(container); }
    QSizeF preferredContentSize() const override { return {0, 44}; }
};

}  // namespace

// ---- footer ----

VXOutlineFooterViewController::VXOutlineFooterViewController() : VXViewController("VXOutlineFooterViewController") {}
VXOutlineFooterViewController::~VXOutlineFooterViewController() = default;

void VXOutlineFooterViewController::loadView() {
    amountContainer_ = new VXContainer;
    amountContainer_->setObjectName("VXOutlineFooterViewController");
    amountContainer_->setFixedHeight(int(kHeight));
    setView(amountContainer_);
}

void VXOutlineFooterViewController::viewDidLoad() {
    observeProcessor();
    configureView();
}

void VXOutlineFooterViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    // Before the view is loaded only the model is stored; viewDidLoad() then does the same two
    // steps with whatever model is current.
    if (!isViewLoaded()) return;
    observeProcessor();
    configureView();
}

// Assigning activeLayerObservation_ replaces the previous registration, so the footer holds one at
// a time. The handler keeps only a weak reference and looks the processor up again, since the
// document may have changed it after this call.
void VXOutlineFooterViewController::observeProcessor() {
    auto processor = VXEditorContext::of(mainModel()).imageProcessor();
    const void* sender = processor ? vxIdentity(processor.get()) : nullptr;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    activeLayerObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorActiveLayerDidChange, sender, [weak](const ns::Notification& note) {
            auto self = std::dynamic_pointer_cast<VXOutlineFooterViewController>(weak.lock());
            const auto current = self ? VXEditorContext::of(self->mainModel()).imageProcessor() : nullptr;
            // Only the document's current processor counts.
            if (current && note.object == vxIdentity(current.get())) self->configureView();
        });
}

void VXOutlineFooterViewController::configureView() {
    if (!amountContainer_) return;
    // The old view is taken out of the container before its controller is released. With no active
    // layer the method stops after this, leaving the footer empty.
    amountContainer_->removeContent();
    amount_.reset();
    const auto processor = VXEditorContext::of(mainModel()).imageProcessor();
    auto layer = processor ? processor->activeLayer() : nullptr;
    if (!layer) return;
    amount_ = std::make_shared<VXLayerEffectsAmountViewController>(layer);
    amountContainer_->addContentWithAlignCenter(amount_->view());
}

// ---- list ----

VXAdjustListViewController::VXAdjustListViewController(const std::string& nibName) : VXViewController(nibName) {}

VXAdjustListViewController::~VXAdjustListViewController() {
    *alive_ = false;
    if (outlineView_) {
        // The outline holds plain pointers to this object and may live on with the window, so both
        // are cleared before the object goes.
        outlineView_->dataSource = nullptr;
        outlineView_->delegate = nullptr;
        // Each row's view goes with its controller, below. Left in the outline, it outlived the
        // controller (which deletes only a view without a parent) and the outline, going later
        // with the window, let it go without deleting it: every shown row leaked.
        for (const auto& row : rows_)
            if (row && row->isViewLoaded() && row->view()->parent() == outlineView_) row->view()->setParent(nullptr);
    }
    // Without workspaces no row takes the workspace container, and nothing else owns it.
    if (workspaceContainer_ && !workspaceContainer_->parent()) delete workspaceContainer_.data();
}

VXEditorContext VXAdjustListViewController::editor() const { return VXEditorContext::of(mainModel()); }

std::shared_ptr<VXImageProcessorProtocol> VXAdjustListViewController::processor() const {
    return editor().imageProcessor();
}

std::shared_ptr<VXIPLayer> VXAdjustListViewController::activeLayer() const {
    auto p = processor();
    return p ? p->activeLayer() : nullptr;
}

VXAdjustListViewController::Layers VXAdjustListViewController::filtersArray() const {
    auto layer = activeLayer();
    return layer ? layer->subLayers() : Layers{};
}

// The injector returns the header as a general object; this is null when there is none or when it
// is not a view controller.
ns::ViewController* VXAdjustListViewController::header() const { return dynamic_cast<ns::ViewController*>(header_.get()); }

void VXAdjustListViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    if (auto content = std::dynamic_pointer_cast<VXContentProtocol>(header_)) content->setMainModel(model);
    if (auto content = std::dynamic_pointer_cast<VXContentProtocol>(workspace_)) content->setMainModel(model);
    // makeRows() fills the whole pool in one go, so a pool that isn't empty already has its footer
    // slot.
    if (!rows_.empty())
        if (auto footer = std::dynamic_pointer_cast<VXOutlineFooterViewController>(rows_[kFooterIndex])) footer->setMainModel(model);
    // addObservers() only appends, so the old registrations must go first; otherwise each event
    // would be handled once for every model set so far.
    removeObservers();
    addObservers();
    scheduleReconfigureOutlineView();
}

// Lists what is observed for the lifetime of a main model: the end of a mode transition, a change
// of image processor and a change of active layer. The last two share a handler because a new
// processor also means a different active layer. The result is empty while the object has no
// shared owner or the model has no editor. The handlers hold weak references, so the records don't
// keep the controller alive.
std::vector<std::shared_ptr<VXNotificationObserver>> VXAdjustListViewController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::dynamic_pointer_cast<VXAdjustListViewController>(weak_from_this().lock());
    const auto editor = this->editor();
    if (!self || !editor) return records;
    std::weak_ptr<VXAdjustListViewController> weak = self;
    if (auto state = std::dynamic_pointer_cast<VXObject>(editor.appState()))
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->appTransitPostEnter(); },
            kVXTransitPostEnterNotification, state));
    if (auto docObject = std::dynamic_pointer_cast<VXObject>(mainModel()))
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->activeLayerDidChange(); },
            VXDocumentNotification::didChangeImageProcessor(), docObject));
    if (auto p = editor.imageProcessor())
        records.push_back(VXNotificationObserver::instanceWithTarget(
            self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->activeLayerDidChange(); },
            kVXImageProcessorActiveLayerDidChange, p));
    auto base = VXViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

// Registers the observations tied to the current model, processor and active layer. Each is
// skipped if its sender doesn't exist, so this can run at any time, but it must run again when one
// of them changes, as the senders are fixed here.
void VXAdjustListViewController::addObservers() {
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<VXViewController> weakBase = weak_from_this();
    auto self = [weakBase] { return std::dynamic_pointer_cast<VXAdjustListViewController>(weakBase.lock()); };
    if (auto model = mainModel())
        layerObservations_.push_back(center.addObserver(kVXScrollToEffectNotification, vxIdentity(model.get()),
                                                        [self](const ns::Notification& n) {
                                                            if (auto s = self()) s->scrollToEffectNotification(n);
                                                        }));
    if (auto p = processor())
        layerObservations_.push_back(center.addObserver(kVXImageProcessorImageDidLoad, vxIdentity(p.get()), [self](const ns::Notification&) {
            // A newly loaded image refreshes the list at once, without waiting for the panel to be
            // visible and at rest.
            if (auto s = self()) s->scheduleReconfigureOutlineViewForceReload(true);
        }));
    if (auto layer = activeLayer()) {
        // Layer notifications are matched on the layer's VXIPLayer address, whereas those of the
        // model and processor are matched on vxIdentity.
        const void* sender = static_cast<const VXIPLayer*>(layer.get());
        layerObservations_.push_back(center.addObserver(VXLayerDidChangeSublayersNotification, sender, [self](const ns::Notification&) {
            if (auto s = self()) s->scheduleReconfigureOutlineView();
        }));
        layerObservations_.push_back(center.addObserver(VXLayerDidAddAdjustLayerNotification, sender, [self](const ns::Notification& n) {
            if (auto s = self()) s->adjustLayerDidAdd(n);
        }));
    }
}

void VXAdjustListViewController::removeObservers() { layerObservations_.clear(); }

void VXAdjustListViewController::activeLayerDidChange() {
    removeObservers();
    addObservers();
    // A new processor brings its own active-layer announcements.
    if (auto model = mainModel()) {
        // Without this the records would still point at the previous processor, and its
        // successor's layer changes would go unheard.
        remNotificationObserversForMainModel(model);
        addNotificationObserversForMainModel(model);
    }
    scheduleReconfigureOutlineView();
    // Another layer has other filters, so the old scroll position means nothing.
    if (scrollView_) scrollView_->verticalScrollBar()->setValue(0);
}

void VXAdjustListViewController::adjustLayerDidAdd(const ns::Notification& note) {
    const auto* added = ns::find(note.userInfo, kVXEffectSelectionAddedLayer);
    auto layer = activeLayer();
    if (!added || !note.object || !layer) return;
    auto filter = added->objectAs<VXIPLayer>();
    const auto subs = layer->subLayers();
    // Scrolls only for a filter that is still among the active layer's sublayers; a note about any
    // other is ignored.
    if (!filter || std::find(subs.begin(), subs.end(), filter) == subs.end()) return;
    std::weak_ptr<bool> alive = alive_;
    QPointer<QScrollArea> scroll = scrollView_;
    // Not done at once, because the list itself is reconfigured with a delay and the new row may
    // not be in place yet. The weak token and the QPointer let the call lapse if the controller or
    // the scroll view has gone by then.
    ns::RunLoop::main().perform(
        [alive, scroll] {
            if (alive.lock() && scroll) VXScrollViewAdditions::scrollToBottom(scroll);
        },
        kScrollToBottomDelay);
}

void VXAdjustListViewController::scrollToEffectNotification(const ns::Notification& note) {
    // Comes before the lock test, so a notification that is turned away still schedules the
    // unlock. In a burst only the first one scrolls. The lock is also taken by a notification that
    // carries no effect identifier.
    pendingUnlock_.schedule([this] { isAutoScrollLocked_ = false; }, kAutoScrollLockTime);
    if (isAutoScrollLocked_) return;
    isAutoScrollLocked_ = true;
    const auto* id = ns::find(note.userInfo, "effectID");
    if (!id) return;
    scrollToFilter(filterViewControllerForEffect(id->stringValue()));
}

// Finds the row whose layer contains the effect. The workspace row, the footer and pool rows
// without a layer are passed over; the result is null if no filter has it, which scrollToFilter()
// accepts.
std::shared_ptr<VXFilterViewController> VXAdjustListViewController::filterViewControllerForEffect(const std::string& effectIdentifier) {
    for (const auto& row : rows_) {
        auto filterRow = std::dynamic_pointer_cast<VXFilterViewController>(row);
        auto layer = filterRow && filterRow->filterModel() ? filterRow->filterModel()->layer() : nullptr;
        if (layer && KLCommon::effectWithEffectIdentifier(effectIdentifier, layer)) return filterRow;
    }
    return nullptr;
}

void VXAdjustListViewController::scrollToFilter(const std::shared_ptr<VXFilterViewController>& row) {
    if (!row) return;
    std::weak_ptr<bool> alive = alive_;
    // The row is captured by a shared pointer and lives until the call; the controller is not, so
    // the alive token is tested before any member is used.
    ns::RunLoop::main().perform(
        [this, alive, row] {
            if (!alive.lock() || !scrollView_ || !outlineView_ || !row->isViewLoaded()) return;
            QWidget* view = row->view();
            const QRect frame = view->geometry();
            const int visibleY = scrollView_->verticalScrollBar()->value();
            const int visibleHeight = scrollView_->viewport()->height();
            const int h = int(row->preferredContentSize().height());
            // Space left below the row inside the visible part. With 100 to 500 visible, a row at
            // 450 of height 120 gives 500 - 570 = -70.
            const int u = (visibleY + visibleHeight) - (frame.y() + h);
            // A negative value means the row's bottom is cut off, so the list moves just far
            // enough: in the example from 100 to 170. If the space exceeds the row's own height,
            // the row is put at the top edge instead: a row at 50 gives 330, and the list goes to
            // 50. Anything between leaves the list still.
            if (u < 0)
                scrollView_->verticalScrollBar()->setValue(visibleY - u);
            else if (u > h)
                scrollView_->verticalScrollBar()->setValue(frame.y());
        },
        kScrollDelay);
}

std::shared_ptr<VXIPLayer> VXAdjustListViewController::adjustmentLayerByName(const std::string& name) const {
    // The first match wins if two filters share a name.
    for (const auto& f : filtersArray())
        if (f && f->name() == name) return f;
    return nullptr;
}

void VXAdjustListViewController::reconfigureOutlineView() {
    // The layers are assigned first, as this can change which rows show; the geometry follows.
    if (outlineView_) outlineView_->reconfigureItems();
    layoutList();
}

void VXAdjustListViewController::scheduleReconfigureOutlineViewForceReload(bool force) {
    if (force) {
        reconfigureOutlineView();
        return;
    }
    const auto editor = this->editor();
    auto state = editor.appState();
    // Worked out when the request is made, not when the delayed call runs. A request made at a bad
    // moment therefore schedules a new one, which reads the state afresh. Without an app state
    // there is nothing to wait for.
    const bool ready = !state || (!state->isAnimating() && state->isAdjustersVisible());
    pendingReconfigure_.schedule(
        [this, ready] {
            // While the panel is hidden or moving the request waits and asks again.
            if (ready)
                reconfigureOutlineView();
            else
                scheduleReconfigureOutlineView();
        },
        kReconfigureDelay);
}

// Null for the workspace row, the footer and an index past the pool, so callers also use it to ask
// whether a slot holds a filter.
std::shared_ptr<VXFilterViewController> VXAdjustListViewController::filterRowAt(std::size_t index) const {
    return index < rows_.size() ? std::dynamic_pointer_cast<VXFilterViewController>(rows_[index]) : nullptr;
}

// Makes the fixed pool. Slot 0 goes to the workspace row when there are workspaces, kFooterIndex
// to the footer, and the rest to filter rows that start without a layer. Rows are not created or
// dropped as filters come and go; outlineViewReconfigureItem() only gives them other layers.
void VXAdjustListViewController::makeRows() {
    rows_.clear();
    rows_.reserve(kPoolSize);
    for (std::size_t i = 0; i < kPoolSize; ++i) {
        if (i == 0 && workspacesExist()) {
            rows_.push_back(std::make_shared<WorkspaceRow>(workspaceContainer_));
        } else if (i == kFooterIndex) {
            auto footer = std::make_shared<VXOutlineFooterViewController>();
            footer->setMainModel(mainModel());
            rows_.push_back(footer);
        } else {
            auto row = VXFilterModuleBuilder::filterViewController();
            QPointer<VXSOutlineView> outline = outlineView_;
            std::weak_ptr<bool> alive = alive_;
            // A row that grows or shrinks moves all those below it, so the outline reads the
            // heights again. The row may outlive the list or the outline, hence both guards.
            row->heightDidChange = [this, alive, outline] {
                if (alive.lock() && outline) {
                    outline->reloadData();
                    layoutList();
                }
            };
            rows_.push_back(row);
        }
        ++madeRows_;
    }
}

void VXAdjustListViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QString::fromStdString(nibName()));
    backgroundView_ = new VXBackgroundView(root);
    headerContainer_ = new VXContainer(root);
    headerContainer_->setObjectName("headerContainer");
    outlineContainer_ = new VXBackgroundView(root);
    outlineContainer_->setObjectName("outlineContainer");
    scrollView_ = new QScrollArea(outlineContainer_);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setWidgetResizable(true);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outlineView_ = new VXSOutlineView;
    outlineView_->setObjectName("outlineView");
    // From here the scroll area owns the outline, which is why the controller keeps only a
    // QPointer to it.
    scrollView_->setWidget(outlineView_);
    outlineView_->setEnclosingScrollArea(scrollView_);
    shadowImageView_ = new VXBackgroundView(root);
    shadowImageView_->setObjectName("shadowImageView");
    shadowImageView_->setBackgroundColor(QColor(0, 0, 0, 90));
    // The shadow lies over the top of the list and must not take clicks meant for the rows.
    shadowImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    shadowImageView_->hide();
    additionalFiltersContainer_ = new QWidget(root);
    additionalFiltersContainer_->setObjectName("additionalFiltersContainer");
    additionalFiltersContainer_->hide();
    // Has no parent yet: the workspace row takes it in makeRows(), and if there is none the
    // destructor deletes it.
    workspaceContainer_ = new VXContainer;
    workspaceContainer_->setObjectName("workspaceContainer");
    // Stands in for a layout manager: the geometry is redone when the root is resized or shown.
    // Returning false lets the event go on to its normal handling.
    new VXEventForwarder(root, weak_from_this(), [this](QObject*, QEvent* e) {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) layoutList();
        return false;
    });
    setView(root);
}

void VXAdjustListViewController::layoutList() {
    if (!isViewLoaded()) return;
    QWidget* root = view();
    const int w = root->width(), h = root->height();
    backgroundView_->setGeometry(0, 0, w, h);
    headerContainer_->setGeometry(0, 0, w, int(kHeaderHeight));
    outlineContainer_->setGeometry(0, int(kHeaderHeight), w, std::max(0, h - int(kHeaderHeight)));
    scrollView_->setGeometry(0, 0, outlineContainer_->width(), outlineContainer_->height());
    shadowImageView_->setGeometry(0, int(kHeaderHeight), w, 4);
    // The panel is placed by topSpaceConstant_, the distance it is pushed up. For a panel 200
    // high, 200 puts its top at -200, fully out of sight, 50 puts it at -50, and 0 shows it whole.
    // The container clips whatever lies above its edge.
    if (lensCorrectionVC_ && lensCorrectionVC_->isViewLoaded()) {
        const int panel = int(lensCorrectionVC_->preferredContentSize().height());
        // Priority 999 holds the panel one constant above its place; 1 lets it rest hidden above.
        const int top = topSpacePriority_ >= 999 || showLensController_ ? -int(topSpaceConstant_) : -panel;
        additionalFiltersContainer_->setGeometry(0, int(kHeaderHeight), w, panel + 1);
        lensCorrectionVC_->view()->setGeometry(0, top, w, panel);
        // The second test keeps the container visible while the panel slides away, when
        // showLensController_ is already false. At rest the constant equals the panel's height and
        // the container is hidden, so it doesn't cover the list.
        additionalFiltersContainer_->setVisible(showLensController_ || topSpaceConstant_ < panel);
        additionalFiltersContainer_->raise();
        if (disableView_) {
            // The dimming view shares its origin with the panel's container, just below the
            // header, so the same coordinates apply. It begins 10 above the panel's lower edge:
            // with top -50 and panel 200 it starts at 140 and covers the rest of the list.
            const int below = top + panel - 10;
            disableView_->setGeometry(0, std::max(0, below), outlineContainer_->width(), std::max(0, outlineContainer_->height() - below));
            disableView_->raise();
        }
    }
    // Raised after the panel's container, so that the header stays in front.
    headerContainer_->raise();
}

void VXAdjustListViewController::viewDidLoad() {
    // Without a configured colour the views keep their defaults.
    if (auto c = KLCommon::uiPropertiesColorForKey("VXAdjustListViewControllerBackgroundColorKey")) {
        backgroundView_->setBackgroundColor(*c);
        outlineContainer_->setBackgroundColor(*c);
        // The scroll view's own surfaces take the panel's colour, not the style's window colour.
        for (QWidget* w : {static_cast<QWidget*>(scrollView_->viewport()), static_cast<QWidget*>(outlineView_.data())}) {
            QPalette p = w->palette();
            p.setColor(QPalette::Window, *c);
            w->setPalette(p);
            w->setAutoFillBackground(true);
        }
    }
    KLCommon::applyScroller(0, scrollView_);
    // The header and the workspace selection are obtained by protocol name, so this class knows
    // only their interfaces. Either may be missing, in which case its container stays empty.
    header_ = VXInjectorService::makeInstanceByProtocol("VXToolbarHeaderProtocol", mainModel());
    if (auto* h = header()) headerContainer_->addContentWithFitToSize(h->view());
    if (workspacesExist()) {
        workspace_ = VXInjectorService::makeInstanceByProtocol("VXWorkspaceSelectionProtocol", mainModel());
        if (auto content = std::dynamic_pointer_cast<VXContainerProtocol>(workspace_))
            if (QWidget* v = content->contentView()) workspaceContainer_->addContentWithFitToSize(v);
    }
    makeRows();
    // setMainModel() may already have registered these before the view was loaded; clearing first
    // avoids doubles.
    removeObservers();
    addObservers();
    std::weak_ptr<bool> alive = alive_;
    scrollStateObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXSOutlineViewDidChangeStateScrollNotification, outlineView_.data(), [this, alive](const ns::Notification& note) {
            if (!alive.lock()) return;
            const auto* status = ns::find(note.userInfo, "status");
            // The shadow shows only when the outline reports the state and the list is away from
            // its top.
            shadowShown_ = status && status->boolValue() && scrollView_->verticalScrollBar()->value() > 0;
            shadowImageView_->setVisible(shadowShown_);
        });
    // The scroll view is the connection's context object, so the connection ends with it; the
    // token covers the controller going first.
    QObject::connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, scrollView_, [this, alive](int y) {
        if (alive.lock()) scrolledTo(y);
    });
    // The rows are handed to the outline on the next turn, as the panel is being put in place.
    ns::MainQueue::async([this, alive] {
        if (!alive.lock() || !outlineView_) return;
        // Both must be set before reloadData(), which gets its rows from them. The reconfigure
        // after it gives those rows their layers.
        outlineView_->dataSource = this;
        outlineView_->delegate = this;
        outlineView_->reloadData();
        reconfigureOutlineView();
    });
}

void VXAdjustListViewController::scrolledTo(int y) {
    // Pulled down past the top, the band above the first row fills the gap.
    topBandHeight_ = y > 0 ? 0 : -y;
}

// ---- lens and transform panel ----

const std::shared_ptr<VXLensAndTransformAdjustVC>& VXAdjustListViewController::lensCorrectionVC() {
    // Made on first use, so a session that never enters these modes doesn't pay for it. If
    // creation gives nothing, the next call tries again.
    if (!lensCorrectionVC_) {
        lensCorrectionVC_ = VXProperClass::newInstanceAs<VXLensAndTransformAdjustVC>("VXLensAndTransformAdjustVC");
        if (lensCorrectionVC_ && additionalFiltersContainer_) {
            lensCorrectionVC_->view()->setParent(additionalFiltersContainer_);
            auto* line = new VXSView(additionalFiltersContainer_);
            line->setBackgroundColor(Qt::black);
            line->setGeometry(0, 0, 4000, 1);
            // Starts pushed up by its full height, that is, out of sight.
            topSpaceConstant_ = lensCorrectionVC_->preferredContentSize().height();
        }
    }
    return lensCorrectionVC_;
}

void VXAdjustListViewController::configureLensTransformControllerForShowing() {
    const auto& panel = lensCorrectionVC();
    if (!panel) return;
    panel->setMainModel(mainModel());
    auto layer = activeLayer();
    // The cast also gives null when there is no active layer. In both cases the panel has the new
    // main model but keeps its earlier view model.
    if (!dynamic_cast<VXLayerWithLensProtocol*>(layer.get())) return;
    auto develop = layer->developLayer();
    auto model = std::make_shared<VXEffectViewModel>(mainModel());
    model->setLayer(develop);
    // The panel edits the first effect of the develop layer; with no effects the view model is
    // left without one.
    if (develop && develop->effects() && !develop->effects()->empty()) model->setEffect(develop->effects()->front());
    panel->setViewModel(model);
}

void VXAdjustListViewController::appTransitPostEnter() {
    const auto editor = this->editor();
    auto state = editor.appState();
    if (!state) return;
    // Going from lens to transform or back matches neither branch, so the panel stays open without
    // sliding. Leaving both modes hides it; when it isn't open that call does nothing.
    if (isLensMode(state->toMode()) && !isLensMode(state->fromMode()))
        showLensCorrectionPanel();
    else if (!isLensMode(state->toMode()))
        hideAdditionalFilterAnimated(true);
}

void VXAdjustListViewController::showLensCorrectionPanel() {
    showLensController_ = true;
    configureLensTransformControllerForShowing();
    if (!lensCorrectionVC_) return;
    // The slide starts from the constant, so it is set to the full height first and the panel
    // comes in from above. The priority makes layoutList() follow the constant.
    topSpaceConstant_ = lensCorrectionVC_->preferredContentSize().height();
    topSpacePriority_ = 999;
    runLensAnimation(true, kLensAnimationDuration);
}

void VXAdjustListViewController::hideAdditionalFilterAnimated(bool animated) {
    if (!showLensController_) return;
    // The flag drops at once but the priority stays 999 until the slide ends. Lowering it here
    // would make layoutList() put the panel at its hidden place immediately.
    showLensController_ = false;
    runLensAnimation(false, animated ? kLensAnimationDuration : 0);
}

void VXAdjustListViewController::runLensAnimation(bool show, double duration) {
    const auto editor = this->editor();
    auto state = editor.appState();
    const bool held = state && state->transitRetainIfRunning(kLensTransitHold);
    // The panel slides from where it is to its end place, the transition held until it is there.
    const double from = topSpaceConstant_;
    // Zero is fully open and the panel's height fully hidden. A slide that starts midway sets off
    // from the current constant, so there is no jump.
    const double to = show ? 0 : (lensCorrectionVC_ ? lensCorrectionVC_->preferredContentSize().height() : 0);
    validateFitersContainer();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<VXAppStateService> weakState = state;
    // Each slide gets a new number. Callbacks of an earlier one see that theirs is out of date and
    // leave the constant alone, so two slides can't fight over the panel.
    const uint64_t token = ++lensAnimationToken_;
    if (lensAnimation_) lensAnimation_->invalidate();
    lensAnimation_ = VXAnimationAdditions::animate(
        duration,
        [this, alive, token, from, to](double t) {
            if (!alive.lock() || token != lensAnimationToken_) return;
            // Going from 200 to 0, a progress of 0.25 gives 150.
            topSpaceConstant_ = from + (to - from) * t;
            layoutList();
        },
        [this, alive, weakState, held, token] {
            if (alive.lock() && token == lensAnimationToken_) {
                validateFiltersConstraint();
                layoutList();
                lensAnimation_.reset();
            }
            // Stands outside the test above, so this completion gives back the hold even if the
            // controller has gone or a newer slide has taken over. The service is held weakly and
            // is not kept alive for it.
            VXAppStateService::transitReleaseIfHeld(weakState, held, kLensTransitHold);
        });
}

// Called when a slide has finished; it is here that a hidden panel changes to its resting
// priority.
void VXAdjustListViewController::validateFiltersConstraint() { topSpacePriority_ = showLensController_ ? 999 : 1; }

void VXAdjustListViewController::validateFitersContainer() {
    const auto editor = this->editor();
    auto state = editor.appState();
    // Uses the mode being entered, so the list is locked or freed as the slide begins, not after
    // it.
    const bool lens = state && isLensMode(state->toMode());
    if (outlineView_) outlineView_->setScrollEnabled(!lens);
    if (scrollView_) scrollView_->verticalScrollBar()->setEnabled(!lens);
    if (lens) {
        if (!disableView_) {
            disableView_ = new VXArrowBackgroundView(outlineContainer_);
            disableView_->setObjectName("disableView");
            // A placeholder size; layoutList() sets the real one on the next animation step.
            disableView_->resize(10, 10);
            disableView_->setBackgroundColor(QColor::fromRgbF(22 / 255.0, 28 / 255.0, 35 / 255.0, 0.75));
        }
        disableView_->show();
    } else if (disableView_) {
        // deleteLater() acts only when control returns to the event loop, so the view is hidden
        // now. Clearing the pointer lets the next entry create a new one.
        disableView_->hide();
        disableView_->deleteLater();
        disableView_ = nullptr;
    }
}

// ---- outline ----

std::size_t VXAdjustListViewController::outlineViewNumberOfPreloadChildsForItem(VXSOutlineView&, VXSOutlineItem item) {
    // The list is flat: only the root, passed as a null item, has children, and it offers the
    // whole pool.
    return item ? 0 : kPoolSize;
}

std::size_t VXAdjustListViewController::outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) {
    if (item) return 0;
    // The last one is for the footer: 5 filters with an offset of 1 give 7.
    return filtersArray().size() + filterOffset() + 1;
}

VXSOutlineItem VXAdjustListViewController::outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem item) {
    // Items are the controllers' own addresses. rows_ owns them, so an item is valid only as long
    // as the pool is.
    return !item && index < rows_.size() ? rows_[index].get() : nullptr;
}

void VXAdjustListViewController::outlineViewReconfigureItem(VXSOutlineView&, VXSOutlineItem item, std::size_t index) {
    auto row = filterRowAt(index);
    if (!row || row.get() != item || !row->filterModel()) return;
    const auto filters = filtersArray();
    // filterRowAt() has already ruled out the workspace slot, so the subtraction stays in range.
    // With an offset of 1 and 3 filters, slots 1 to 3 get layers and slot 4 gets null, which
    // outlineViewIsViewHiddenForItem() reports as hidden.
    const std::size_t position = index - filterOffset();
    row->filterModel()->setMainModel(mainModel());
    row->filterModel()->setLayer(position < filters.size() ? filters[position] : nullptr);
}

bool VXAdjustListViewController::outlineViewIsItemDragable(VXSOutlineView&, VXSOutlineItem item) {
    if (!itemDraggingEnabled()) return false;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == item) {
            auto row = filterRowAt(i);
            auto layer = row && row->filterModel() ? row->filterModel()->layer() : nullptr;
            // The develop layer keeps its place, and a pool row without a layer has nothing to
            // move.
            return layer && layer->identifier() != "DevelopAdjustmentLayer";
        }
    return false;
}

std::optional<std::size_t> VXAdjustListViewController::outlineViewIndexOfFirstNonDraggableItemForItem(VXSOutlineView&, VXSOutlineItem item) {
    if (item) return std::nullopt;
    // Marks the footer's slot as the point where draggable rows end.
    return kFooterIndex;
}

void VXAdjustListViewController::outlineViewDidDropItemFromIndex(VXSOutlineView&, std::size_t from, VXSOutlineItem, std::size_t to) {
    const std::size_t w = filterOffset();
    const auto filters = filtersArray();
    // Tested before subtracting, since the indices are unsigned and would wrap round. With an
    // offset of 1, a drop from row 4 to row 2 moves filter 3 to position 1; places beyond the last
    // filter are refused.
    if (from < w || to < w) return;
    const std::size_t source = from - w, target = to - w;
    auto layer = activeLayer();
    if (!layer || source >= filters.size() || target >= filters.size()) return;
    layer->moveLayer(filters[source], target);
}

QWidget* VXAdjustListViewController::outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) {
    for (const auto& row : rows_)
        if (row.get() == item) return row->view();
    return nullptr;
}

double VXAdjustListViewController::outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) {
    for (const auto& row : rows_)
        if (row.get() == item) return row->preferredContentSize().height();
    return 0;
}

// An item that isn't in the pool counts as hidden. A filter row follows its layer, the footer
// hides when the active layer has no visible sublayers, and the workspace row always shows.
bool VXAdjustListViewController::outlineViewIsViewHiddenForItem(VXSOutlineView&, VXSOutlineItem item) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].get() != item) continue;
        if (auto row = filterRowAt(i)) {
            auto layer = row->filterModel() ? row->filterModel()->layer() : nullptr;
            return !layer || layer->hidden();
        }
        if (i == kFooterIndex) {
            auto layer = activeLayer();
            return !layer || layer->visibleLayers().empty();
        }
        return false;
    }
    return true;
}

double VXAdjustListViewController::outlineViewBottomOffsetForItem(VXSOutlineView&, VXSOutlineItem item) {
    // Only filter rows overlap their neighbour; the workspace row and the footer get 0.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == item) return filterRowAt(i) ? kRowOverlap : 0;
    return 0;
}

void VXAdjustListViewController::outlineViewDidSelectItemAtIndex(VXSOutlineView&, std::size_t index) {
    const auto editor = this->editor();
    auto state = editor.appState();
    auto p = processor();
    if (!state || !p) return;
    const VXMode mode = state->currentMode();
    // Picking a row changes the edited layer only in the three mask tools; in other modes a click
    // has no effect here.
    if (mode != VXModeBrush && mode != VXModeGradient && mode != VXModeRadial) return;
    const auto filters = filtersArray();
    const std::size_t w = filterOffset();
    if (index >= w && index - w < filters.size()) {
        p->setEditedLayer(filters[index - w]);
    } else {
        // A row that isn't a filter ends mask editing: the edited layer is cleared first, then the
        // app moves to the hand tool.
        p->setEditedLayer(nullptr);
        state->transitStartWithRelease(VXModeHand);
    }
}

VX_REGISTER_CLASS(VXAdjustListViewController)
