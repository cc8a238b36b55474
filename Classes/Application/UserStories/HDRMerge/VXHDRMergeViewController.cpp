/*
 * Runs the merge dialog from receiving its bracket list until its hide completion is called. A
 * background sort yields paths with exposure values, and the main queue then applies them to the
 * list, the value table and the two child controllers, which are made on demand from a non-empty
 * list. Create sends the list and the shared settings object to the main model, after which a late
 * sort answer changes neither. Showing and hiding both animate one opacity effect on the root
 * widget, a new fade replacing the one still running.
 */
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <mutex>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDROptionsController.h"
#include "Classes/Common/VXCorMainModelProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/NSView+VXConstraints.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/Categories/NSArray+SortByEvs.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

namespace {

// In milliseconds, for showing as well as hiding.
constexpr int kFadeDuration = 250;

// The identifier is stored as a property that onReaction later turns into a command mark, so
// translating the title does not affect what the button does.
VXButton* makeButton(const char* title, const char* identifier, QWidget* parent) {
    auto* b = new VXButton(parent);
    b->setText(vxLocalizedQString(title));
    b->setProperty("vxIdentifier", identifier);
    b->setMinimumWidth(90);
    return b;
}

}  // namespace

// The function-local mutex is shared by all callers in the process and stays locked while the
// completion runs. A completion must therefore not call this function again on the same thread,
// since std::mutex is not recursive.
void VXHDRMergeViewController::sortPathsByEvs(const std::vector<std::string>& paths, const SortCompletion& completion) {
    static std::mutex engine;
    std::lock_guard<std::mutex> lock(engine);
    NSArraySortByEvs::sortUrlsByEvsWithCompletion(paths, completion);
}

std::shared_ptr<VXHDRMergeViewController> VXHDRMergeViewController::initWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& model, const std::vector<ns::URL>& urls) {
    std::shared_ptr<VXHDRMergeViewController> c(new VXHDRMergeViewController());
    // The base gets the model first because the sort below asks mainModel() for the editor that
    // supplies cached files.
    c->VXViewController::initWithMainModel(model);
    // Assigned directly instead of through setUrls, which would already create the child
    // controllers here.
    c->urls_ = urls;
    c->sortURLsByEvsAndRefresh();
    c->view();
    // Has to follow view(), since loadView creates the effect. It also sets the starting point
    // from which hdrMergeControllerShow fades in.
    c->opacity_->setOpacity(0);
    return c;
}

// A caller still waiting for the hide completion gets it here if the dialog is destroyed before
// the fade ends. The view is deleted only if it was loaded, so destruction does not build one.
VXHDRMergeViewController::~VXHDRMergeViewController() {
    if (animation_) animation_->stop();
    if (auto pending = std::move(pendingHideCompletion_)) pending();
    if (isViewLoaded()) delete view();
}

void VXHDRMergeViewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName("VXHDRMergeViewController");
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(18, 22, 27));
    palette.setColor(QPalette::WindowText, Qt::white);
    root->setPalette(palette);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    headerLabel_ = new QLabel(vxLocalizedQString("Merge to HDR"), root);
    headerLabel_->setAlignment(Qt::AlignCenter);
    previewCollectionContainer_ = new VXContainer(root);
    settingsContainer_ = new VXContainer(root);
    settingsContainer_->setFixedHeight(40);
    auto* buttons = new QHBoxLayout();
    cancelButton_ = makeButton("Cancel", "VXUIIdCancelHDR", root);
    createButton_ = makeButton("Create", "VXUIIdCreateHDR", root);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(createButton_);
    column->addWidget(headerLabel_);
    column->addWidget(previewCollectionContainer_, 1);
    column->addWidget(settingsContainer_);
    column->addLayout(buttons);
    opacity_ = new QGraphicsOpacityEffect(root);
    opacity_->setOpacity(1);
    root->setGraphicsEffect(opacity_);

    // The click handlers hold the controller weakly and use the raw this only after lock() shows
    // that it still exists.
    const std::weak_ptr<VXViewController> owner = weak_from_this();
    for (VXButton* b : {cancelButton_.data(), createButton_.data()}) {
        QPointer<VXButton> button = b;
        QObject::connect(b, &QAbstractButton::clicked, b, [this, owner, button] {
            if (owner.lock() && button) onReaction(button);
        });
    }
    setView(root);
}

void VXHDRMergeViewController::viewDidLoad() { configureViews(); }

void VXHDRMergeViewController::configureViews() {
    // With no brackets the two getters below may return null, so there is nothing to embed.
    if (urls_.empty()) return;
    previewCollectionContainer_->updateContentWithFitToSize(hdrPreviewController()->view());
    settingsContainer_->updateContentWithFitToSize(hdrOptionsController()->view());
}

// Made on first use, and only for a non-empty list; callers must expect null before that. Once
// made, the controller is kept even if the list becomes empty. It relies on shared_from_this, so
// it cannot be called from the constructor.
const std::shared_ptr<VXHDRPreviewController>& VXHDRMergeViewController::hdrPreviewController() {
    if (!preview_ && !urls_.empty()) {
        preview_ = VXHDRPreviewController::make();
        preview_->delegate = std::dynamic_pointer_cast<VXHDRPreviewControllerDelegate>(shared_from_this());
    }
    return preview_;
}

const std::shared_ptr<VXHDROptionsController>& VXHDRMergeViewController::hdrOptionsController() {
    if (!options_ && !urls_.empty()) {
        options_ = VXHDROptionsController::hdrOptionsControllerWithURLs(urls_);
        options_->delegate = std::dynamic_pointer_cast<VXHDRUrlsByEvsProtocol>(shared_from_this());
    }
    return options_;
}

std::shared_ptr<VXHDRSettings> VXHDRMergeViewController::hdrSettingsModel() {
    const auto& options = hdrOptionsController();
    return options ? options->hdrSettingsModel() : nullptr;
}

// urls_ is replaced first because configureViews may create the children, which then start from
// the new list. The grid is reloaded last, when the settings bar already has its new reference
// index.
void VXHDRMergeViewController::setUrls(const std::vector<ns::URL>& urls) {
    urls_ = urls;
    if (isViewLoaded()) configureViews();
    if (hdrOptionsController()) hdrOptionsController()->setUrls(urls_);
    if (hdrPreviewController()) hdrPreviewController()->reload();
}

// Gives no value for a path that is not in the table, as is the case until the sort has answered.
// After a failed sort the answer is 0 instead.
std::optional<float> VXHDRMergeViewController::evForURL(const ns::URL& url) const {
    const auto it = urlsEVsDic_.find(url.path());
    return it == urlsEVsDic_.end() ? std::nullopt : std::optional<float>(it->second);
}

std::vector<ns::URL> VXHDRMergeViewController::urlsForHDRPreviewController(VXHDRPreviewController&) { return urls_; }

// Drops every entry equal to the URL, so duplicates go together. The remaining files keep their
// order and exposure values without another sort.
void VXHDRMergeViewController::hdrPreviewControllerRemoveUrl(VXHDRPreviewController& controller, const ns::URL& url) {
    std::vector<ns::URL> remaining;
    for (const ns::URL& u : urls_)
        if (!(u == url)) remaining.push_back(u);
    setUrls(remaining);
    controller.reload();
}

// The engine sorts the paths of cached copies where an editor exists, and the map leads from each
// copy back to the file the user chose. If two files share a copy path, emplace keeps the first.
void VXHDRMergeViewController::sortURLsByEvsAndRefresh() {
    const auto editor = VXEditorContext::of(mainModel());
    std::vector<std::string> cached;
    std::map<std::string, ns::URL> original;
    for (const ns::URL& url : urls_) {
        const ns::URL copy = editor ? editor.cachedUrlForPath(url.path()) : url;
        cached.push_back(copy.path());
        original.emplace(copy.path(), url);
    }
    // Weak, so a slow sort does not keep a closed dialog alive.
    const std::weak_ptr<VXViewController> weak = weak_from_this();
    ns::DispatchQueue::global().async([cached, original, weak] {
        std::optional<std::vector<std::string>> sorted;
        std::optional<std::vector<double>> evs;
        // The lambda writes to locals by reference and they are read right after the call, so the
        // completion has to run before sortPathsByEvs returns.
        sortPathsByEvs(cached, [&](const auto& paths, const auto& values) {
            sorted = paths;
            evs = values;
        });
        ns::MainQueue::async([sorted, evs, original, weak] {
            auto self = std::static_pointer_cast<VXHDRMergeViewController>(weak.lock());
            if (!self) return;  // the dialog went meanwhile
            self->sortAnswered_ = true;
            // Once Create has been pressed the answer is still recorded and reported, but the list
            // stays as it was handed over.
            if (!self->handedOver_) self->applySortAnswer(sorted, evs, original);
            if (self->sortAnsweredHandler) self->sortAnsweredHandler();
        });
    });
}

// Takes the engine's order only if there is one value for each path. For files a and b with copies
// ca and cb, the answer {cb, ca} with {-2, 1} gives the list {b, a} and the table b = -2, a = 1. A
// missing, empty or uneven answer keeps the present order and gives each file 0.
void VXHDRMergeViewController::applySortAnswer(const std::optional<std::vector<std::string>>& sorted,
                                               const std::optional<std::vector<double>>& evs,
                                               const std::map<std::string, ns::URL>& original) {
    {
        {
            if (!sorted || sorted->empty() || !evs || evs->size() != sorted->size()) {
                fillURLsEVsDicWithDefaultValue();
                return;
            }
            std::vector<ns::URL> list;
            std::map<std::string, float> table;
            for (size_t i = 0; i < sorted->size(); ++i) {
                const auto it = original.find((*sorted)[i]);
                // A path that matches no copy is skipped together with its value, so the remaining
                // pairs stay aligned.
                if (it == original.end()) continue;
                list.push_back(it->second);
                table[it->second.path()] = float((*evs)[i]);
            }
            if (list.empty()) {
                fillURLsEVsDicWithDefaultValue();
                return;
            }
            // The table goes in before the list because setUrls reloads the grid, and lookups made
            // then should find the new values.
            setUrlsEVsDic(table);
            setUrls(list);
        }
    }
}

// Only the grid is refreshed: the order has not changed, so the settings bar keeps its reference
// index. It uses preview_ directly to avoid creating the controller just for this.
void VXHDRMergeViewController::fillURLsEVsDicWithDefaultValue() {
    std::map<std::string, float> table;
    for (const ns::URL& url : urls_) table[url.path()] = 0.0f;
    urlsEVsDic_ = table;
    if (preview_) preview_->reload();
}

double VXHDRMergeViewController::alpha() const { return opacity_ ? opacity_->opacity() : 1.0; }

void VXHDRMergeViewController::fadeTo(double alpha, bool easeInOut, std::function<void()> done) {
    // Stopping an animation midway does not emit finished, so the done callback of a replaced fade
    // is not called.
    if (animation_) animation_->stop();
    auto* animation = new QVariantAnimation(opacity_);
    // Starting from the current opacity avoids a jump: a hide that interrupts a show at 0.4 runs
    // from 0.4 to 0, still over the full duration.
    animation->setStartValue(opacity_->opacity());
    animation->setEndValue(alpha);
    animation->setDuration(kFadeDuration);
    if (easeInOut) animation->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<QGraphicsOpacityEffect> effect = opacity_;
    // The effect paints the dialog through an offscreen copy; left on once the dialog is fully
    // shown, the xcb platform draws the thumbnails' later updates from that copy, half blended
    // with what lies under the dialog. It runs only while the dialog fades.
    effect->setEnabled(true);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [effect](const QVariant& v) {
        if (effect) effect->setOpacity(v.toDouble());
    });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [effect, alpha, done = std::move(done)] {
        if (effect) {
            // Off after a fade to 1, but left on after a fade to 0, since the effect is what keeps
            // the dialog invisible.
            effect->setEnabled(alpha < 1.0);
            // Everything painted through the effect is drawn again without it.
            if (auto* root = qobject_cast<QWidget*>(effect->parent()))
                for (QWidget* w : root->findChildren<QWidget*>()) w->update();
        }
        if (done) done();
    });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VXHDRMergeViewController::hdrMergeControllerShow() {
    fadeTo(1.0, false, nullptr);
    if (QWidget* window = view()->window()) {
        window->raise();
        window->activateWindow();
    }
}

// The completion is kept in a member, not in the fade, so that the destructor can still find it.
// On both paths below it runs after this function has returned, with the view already detached
// from its parent.
void VXHDRMergeViewController::hdrMergeControllerHideWithCompletion(std::function<void()> completion) {
    pendingHideCompletion_ = std::move(completion);
    const std::weak_ptr<VXViewController> weak = weak_from_this();
    auto leave = [weak] {
        // This strong pointer keeps the controller alive until the completion returns, even if the
        // completion releases the last other owner.
        auto self = std::static_pointer_cast<VXHDRMergeViewController>(weak.lock());
        if (!self) return;  // the destructor has called the completion
        self->view()->setParent(nullptr);
        if (auto completion = std::move(self->pendingHideCompletion_)) completion();
    };
    // Nobody watches a host's automatic run: the merge starts at once, not after a fade.
    if (VXSPluginModeManager::sharedManager().shouldProcessAutomatically()) {
        if (animation_) animation_->stop();
        ns::MainQueue::async(leave);
        return;
    }
    fadeTo(0.0, true, std::move(leave));
}

// Turns the button's identifier, or its object name if it has none, into a mark and sends that to
// the model. The direct route is tried only when reactionMark reports the mark as not handled.
void VXHDRMergeViewController::onReaction(VXButton* sender) {
    const QVariant identifier = sender->property("vxIdentifier");
    const int64_t mark = VXUserInterfaceService::sharedInstance().markForIdentifier(
        identifier.isValid() ? identifier.toString().toStdString() : sender->objectName().toStdString());
    ns::Value object;
    if (mark == VXUIIdCreateHDR) {
        // Disabled before anything is sent, so a second click cannot start another merge.
        sender->setEnabled(false);
        handedOver_ = true;
        // The list is copied into the request, while the settings travel as a shared pointer to
        // the object the settings bar also uses.
        object = ns::Value::object(
            std::make_shared<VXHDRMergeRequest>(VXHDRMergeRequest{.urls = urls_, .settings = hdrSettingsModel()}));
    }
    const auto model = mainModel();
    // The reaction object applies the mode's rules to a document that answers all its commands;
    // a main model that does not gets its two merge commands directly.
    if (std::dynamic_pointer_cast<VXUIReactionMainModelProtocol>(model) &&
        VXEditorContext::of(model).reactionMark(mark, object))
        return;
    const auto product = std::dynamic_pointer_cast<VXCorMainModelProtocol>(model);
    if (product && mark == VXUIIdCreateHDR)
        product->reactionVXUIIdCreateHDR(object);
    else if (product && mark == VXUIIdCancelHDR)
        product->reactionVXUIIdCancelHDR(object);
    else
        VXSLOG("! merge dialog: nobody reacts to mark %lld", static_cast<long long>(mark));
}

// A notification takes the same route as a click on Create, including the disabling and the
// hand-over.
void VXHDRMergeViewController::createHDR(const ns::Notification&) {
    if (createButton_) onReaction(createButton_);
}

// The dialog's own observer is tied to this model's notifications, and its handler does nothing
// once the dialog is gone. The base class's observers are added after it.
std::vector<std::shared_ptr<VXNotificationObserver>> VXHDRMergeViewController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> observers;
    const auto model = mainModel();
    const std::weak_ptr<VXViewController> weak = weak_from_this();
    observers.push_back(VXNotificationObserver::instanceWithTarget(
        shared_from_this(),
        [weak](const ns::Notification& n) {
            if (auto self = std::static_pointer_cast<VXHDRMergeViewController>(weak.lock())) self->createHDR(n);
        },
        kVXCreateHDRNotification, std::static_pointer_cast<VXObject>(model)));
    for (auto& o : VXViewController::notificationObserversForMainModel()) observers.push_back(o);
    return observers;
}
