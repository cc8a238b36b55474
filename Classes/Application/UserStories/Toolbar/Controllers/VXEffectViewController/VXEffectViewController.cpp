/*
 * Turns an effect into a column of rows in two steps: configureEffectItems writes a plain list of
 * row descriptions, then configureOutlineView makes the controllers for them and hands them to the
 * outline, which asks back through the data source and delegate methods. effectItems_ and
 * controllers_ run in parallel, index for index, and a controller's raw pointer serves as the
 * outline's item. A parameter or layer change leads to hidden conditions being evaluated and
 * posted again, without rebuilding rows. Controllers can exist before the view does; loading the
 * view makes them anew and fills the outline.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"

#include <QVBoxLayout>
#include <map>
#include <mutex>
#include <typeinfo>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectHeaderViewController/VXEffectHeaderViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersPresetsViewController/VXEffectParametersPresetsViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersTabGroupsViewController/VXEffectParametersTabGroupsViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSeparatorViewController/VXEffectSeparatorViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamHeaderViewController/VXParamHeaderViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewControllersFactory.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXVelOutlineView.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

constexpr const char* kSelectedGroupIdentifier = "SelectedGroup";

// The catalogue's few conditions are read once each; an unreadable one is reported once.
const ns::Predicate* predicateFor(const std::string& format) {
    static std::mutex mutex;
    // Entries are not erased and map nodes do not move on insertion, so the returned pointer stays
    // valid after the lock is released. A failed parse is stored as an empty optional, which keeps
    // it from being parsed and logged again.
    static std::map<std::string, std::optional<ns::Predicate>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(format);
    if (it == cache.end()) {
        std::string error;
        auto predicate = ns::Predicate::predicateWithFormat(format, &error);
        if (!predicate) VXSLOG("Error: hidden condition \"%s\" cannot be read: %s", format.c_str(), error.c_str());
        it = cache.emplace(format, std::move(predicate)).first;
    }
    return it->second ? &*it->second : nullptr;
}

bool effectIs(const VXIPEffect& effect, std::initializer_list<const char*> identifiers) {
    for (const char* id : identifiers)
        if (effect.identifier() == id) return true;
    return false;
}

// Whether the catalogue gives the effect that list at all (an empty list included).
bool listed(const VXIPEffect& effect, const char* key) { return ns::find(effect.effectInfo(), key) != nullptr; }

}  // namespace

VXEffectViewController::VXEffectViewController() : VXViewController("VXEffectViewController") {}

VXEffectViewController::~VXEffectViewController() {
    // The outline holds raw pointers to this object and takes raw controller pointers as items, so
    // its links back are cut before the controllers go.
    if (outlineView_) {
        outlineView_->dataSource = nullptr;
        outlineView_->delegate = nullptr;
    }
    controllers_.clear();
}

std::shared_ptr<VXMainModelProtocol> VXEffectViewController::effectiveMainModel() const {
    if (auto model = mainModel()) return model;
    return viewModel_ ? viewModel_->mainModel() : nullptr;
}

void VXEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) {
    if (viewModel == viewModel_) return;
    if (viewModel_) viewModel_->removeObserver(static_cast<VXModelObserver*>(this));
    viewModel_ = viewModel;
    // weak_from_this is empty until a shared_ptr owns this object. Called earlier than that, the
    // method would still build the rows but would not observe the view model.
    if (viewModel_)
        if (auto self = std::dynamic_pointer_cast<VXModelObserver>(weak_from_this().lock()))
            viewModel_->addObserver(self);
    configureEffectItems();
}

// The order of the checks is the order of the rows. For example, the second effect of a layer,
// named "Tone", with a group "A" of two parameters, an unnamed group of one and no other lists
// gives seven rows: separator, title "Tone", title "A", two parameters, separator, parameter.
void VXEffectViewController::configureEffectItems() {
    std::vector<VXEffectItem> items;
    const auto effect = viewModel_ ? viewModel_->effect() : nullptr;
    if (effect) {
        using Kind = VXEffectItem::Kind;
        if (!effect->name().empty() || effect->separatable()) {
            if (const auto* layer = dynamic_cast<const VXIPLayer*>(effect->parent().lock().get())) {
                const auto& effects = layer->effects();
                // The line divides an effect from the one above it, so the layer's front effect
                // goes without. A parent that is not a layer gives no separator either.
                const bool first = effects && !effects->empty() && effects->front() == effect;
                if (!first) items.push_back({Kind::Separator, VXEffectItem::kVXSeparatorItem, nullptr});
            }
            if (!effect->name().empty()) items.push_back({Kind::Title, effect->name(), nullptr});
        }
        // This effect gets no preset or tab row even when it lists them; its pop-up groups are
        // still shown.
        const bool mixer = effect->identifier() == "VEXABWChannelsEffect";
        if ((!effect->presets().empty() || listed(*effect, "Presets")) && !mixer) items.push_back({Kind::Presets, {}, nullptr});
        if ((!effect->tabGroups().empty() || listed(*effect, "TabGroups")) && !mixer) items.push_back({Kind::TabGroups, {}, nullptr});
        if (!effect->popupMenuGroups().empty() || listed(*effect, "PopupMenuGroups"))
            items.push_back({Kind::PopupMenuGroups, {}, nullptr});
        bool firstGroup = true;
        for (const auto& group : effect->groups()) {
            // Skipped before firstGroup is cleared, so a null group at the front does not put a
            // separator above the first real one.
            if (!group) continue;
            if (!firstGroup) items.push_back({Kind::Separator, VXEffectItem::kVXSeparatorItem, nullptr});
            firstGroup = false;
            if (!group->name().empty()) items.push_back({Kind::Title, group->name(), nullptr});
            for (const auto& p : group->parameters()) items.push_back({Kind::Parameter, {}, p});
        }
        if (!effect->ungrouppedParameters().empty()) {
            items.push_back({Kind::Header, VXEffectItem::kVXHeaderItem, nullptr});
            for (const auto& p : effect->ungrouppedParameters()) items.push_back({Kind::Parameter, {}, p});
        }
    }
    // Without a view model or effect the list is empty, and the call below still runs so that the
    // former rows disappear.
    effectItems_ = std::move(items);
    configureOutlineView();
}

// Makes a new controller on every call and keeps none itself; configureOutlineView stores the ones
// that become rows. A parameter item also has its hidden condition evaluated and posted on the
// way. Null comes back when the effect or parameter a row needs is missing, and that null keeps
// its place in controllers_ so the indices still match effectItems_.
std::shared_ptr<ns::ViewController> VXEffectViewController::controllerForItem(const VXEffectItem& item) {
    using Kind = VXEffectItem::Kind;
    const auto effect = viewModel_ ? viewModel_->effect() : nullptr;
    // This object owns the row controllers and they hold the closure below, so a strong pointer in
    // it would form a cycle that keeps both alive.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    const auto relayout = [weak] {
        if (auto self = std::static_pointer_cast<VXEffectViewController>(weak.lock())) self->relayoutRows();
    };
    switch (item.kind) {
        case Kind::Separator:
            return std::make_shared<VXEffectSeparatorViewController>();
        case Kind::Header:
            return std::make_shared<VXParamHeaderViewController>();
        case Kind::Title: {
            auto c = std::make_shared<VXEffectHeaderViewController>();
            c->setName(item.text);
            return c;
        }
        case Kind::TabGroups: {
            if (!effect) return nullptr;
            auto c = std::make_shared<VXEffectParametersTabGroupsViewController>();
            c->setGroups(effect->tabGroups());
            c->setEffect(effect);
            c->contentSizeDidChange = relayout;
            return c;
        }
        case Kind::PopupMenuGroups: {
            if (!effect) return nullptr;
            auto c = std::make_shared<VXEffectParametersPopupMenuGroupsViewController>();
            c->setGroups(effect->popupMenuGroups());
            c->setEffect(effect);
            c->setGroupsMenuTitle(effect->groupsPopupMenuName());
            c->delegate = std::dynamic_pointer_cast<VXEffectParametersPopupMenuGroupsViewControllerDelegate>(weak.lock());
            c->contentSizeDidChange = relayout;
            return c;
        }
        case Kind::Presets: {
            if (!effect) return nullptr;
            auto c = std::make_shared<VXEffectParametersPresetsViewController>();
            c->setEffect(effect);
            return c;
        }
        case Kind::Parameter: {
            if (!item.parameter) return nullptr;
            auto c = VXParamViewControllersFactory::controllerForParameter(item.parameter);
            validateParameterHiddenCondition(item.parameter);
            c->setParameter(item.parameter);
            c->setMainModel(effectiveMainModel());
            // typeid matches the exact class, so a slider of a derived class is left as it is and
            // the static_cast below is valid. In these three effects "Highlights" and "Whites"
            // handle white pixels, and a plain slider with any other identifier handles black
            // ones.
            if (effect && effectIs(*effect, {"VEXABlackWhiteEffect", "VEXAHighlightsEffect", "VEXAHighlightsEffectHDR"}) &&
                typeid(*c) == typeid(VXContinuousParamViewController)) {
                auto& slider = static_cast<VXContinuousParamViewController&>(*c);
                const auto& id = item.parameter->identifier();
                if (id == "Highlights" || id == "Whites")
                    slider.setHandleWhitePixels(true);
                else
                    slider.setHandleBlackPixels(true);
            }
            return c;
        }
    }
    return nullptr;
}

void VXEffectViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outlineView_ = new VXVelOutlineView(view);
    layout->addWidget(outlineView_);
    // The stretch takes any spare height, so the outline stays at the top.
    layout->addStretch(1);
    setView(view);
}

void VXEffectViewController::configureOutlineView() {
    std::vector<std::shared_ptr<ns::ViewController>> list;
    list.reserve(effectItems_.size());
    for (const auto& item : effectItems_) list.push_back(controllerForItem(item));
    // This releases the former controllers, whose raw pointers the outline may still hold as
    // items, so reloadData has to follow before the outline uses them.
    controllers_ = std::move(list);
    // Before the view is loaded the work ends with the controllers; viewDidLoad calls this method
    // again once there is an outline.
    if (!outlineView_) return;
    outlineView_->dataSource = this;
    outlineView_->delegate = this;
    outlineView_->reloadData();
    outlineView_->expandItem(nullptr, true);
    relayoutRows();
}

void VXEffectViewController::relayoutRows() {
    if (!outlineView_) return;
    outlineView_->reloadData();
    // The cast drops the fraction: a sum of 120.6 gives 120. The outline and the view around it
    // take the same height because the layout has no margins or spacing.
    const int h = int(preferredContentSize().height());
    outlineView_->setFixedHeight(h);
    view()->setFixedHeight(h);
}

QSizeF VXEffectViewController::preferredContentSizeForItem(const VXEffectItem& item) {
    const auto c = controllerForItem(item);
    return c ? c->preferredContentSize() : QSizeF();
}

QSizeF VXEffectViewController::preferredContentSize() const {
    double sum = 0;
    // The rows already made tell their height (a tab group's depends on the tab it shows).
    if (controllers_.size() == effectItems_.size()) {
        for (const auto& c : controllers_)
            if (c) sum += c->preferredContentSize().height();
    } else {
        // Reached while controllers_ does not match effectItems_ in size. Each item then gets a
        // throwaway controller, which for a parameter also posts its condition; that is not const
        // work, hence the cast.
        auto* self = const_cast<VXEffectViewController*>(this);
        for (const auto& item : effectItems_) sum += self->preferredContentSizeForItem(item).height();
    }
    // Rows of 9, 24 and 30 give 63. Missing controllers add nothing, and an empty column reports 1
    // instead of 0.
    return {0, sum > 0 ? sum : 1};
}

// Posts the result whether true or false, since a false is what lifts an earlier greyed state. A
// parameter whose condition is absent, empty or unreadable posts nothing, so its state is left as
// it was.
void VXEffectViewController::validateParameterHiddenCondition(const std::shared_ptr<VXIPParameter>& parameter) {
    if (!parameter || !parameter->hiddenCondition() || parameter->hiddenCondition()->empty()) return;
    const auto effect = viewModel_ ? viewModel_->effect() : nullptr;
    const ns::Predicate* predicate = predicateFor(*parameter->hiddenCondition());
    if (!predicate) return;
    // Names in the condition are looked up as key paths on the effect. Without an effect each
    // lookup gives no value, and the predicate settles what that means.
    const bool hidden = predicate->evaluateWithObject([&effect](const std::string& keyPath) -> std::optional<ns::Value> {
        return effect ? effect->valueForKeyPath(keyPath) : std::nullopt;
    });
    ns::MainQueue::postNotification(VXEffectParamDisableNotificationName,
                                                static_cast<const VXIPParameter*>(parameter.get()),
                                                ns::Dictionary{{kVXParameterUserInfo, hidden}});
}

void VXEffectViewController::updateParameters() {
    const auto effect = viewModel_ ? viewModel_->effect() : nullptr;
    if (!effect || !effect->parameters()) return;
    // The conditions are not indexed by what they depend on, so a change means going through the
    // whole list.
    for (const auto& p : *effect->parameters()) validateParameterHiddenCondition(p);
}

void VXEffectViewController::effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary& info) {
    const ns::Value* changed = ns::find(info, kVXChangedParameterUserInfoKey);
    const auto parameter = changed ? changed->objectAs<VXIPParameter>() : nullptr;
    // Conditions follow changes of parameters with discrete values, such as a mode choice. A
    // change of a parameter without them is passed over, so a new condition that has to react at
    // once must depend on a discrete one.
    if (parameter && parameter->discreteValues() && !parameter->discreteValues()->empty()) updateParameters();
}

// The first match wins. Null means the effect keeps no group choice: selecting then does nothing
// and the index reads as 0.
std::shared_ptr<VXIPParameter> VXEffectViewController::selectedGroupParameter() const {
    const auto effect = viewModel_ ? viewModel_->effect() : nullptr;
    if (!effect || !effect->parameters()) return nullptr;
    for (const auto& p : *effect->parameters())
        if (p->identifier() == kSelectedGroupIdentifier) return p;
    return nullptr;
}

void VXEffectViewController::popupMenuGroupsViewControllerDidSelectGroup(VXEffectParametersPopupMenuGroupsViewController&,
                                                                         uint64_t index) {
    const auto parameter = selectedGroupParameter();
    if (!parameter) return;
    // The choice is view state kept in the effect: no history step of its own.
    const auto history = VXEditorContext::of(effectiveMainModel()).historyManager();
    // Registration is off just around setValue and must come back on, or later edits would go
    // unrecorded; an early return added between the two calls would break that.
    if (history) history->setDisableHistoryRegistration(true);
    // The index travels as a double: 2 is stored as 2.0, and the getter below turns 2.0 back into
    // 2.
    parameter->setValue(double(index));
    if (history) history->setDisableHistoryRegistration(false);
}

uint64_t VXEffectViewController::popupMenuGroupsViewControllerSelectedTabIndex(VXEffectParametersPopupMenuGroupsViewController&) {
    const auto parameter = selectedGroupParameter();
    // Written as a negated comparison so that NaN is caught too, as it compares false with
    // everything. Converting NaN or -1 to uint64_t would be undefined; both give 0 here, while 2.7
    // is cut to 2.
    if (!parameter || !(parameter->value() >= 0)) return 0;
    return uint64_t(parameter->value());
}

std::size_t VXEffectViewController::outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) {
    // The outline is flat: a null item stands for the root, which holds the rows, and a row has no
    // children even though it is reported as expandable.
    return item ? 0 : controllers_.size();
}

VXSOutlineItem VXEffectViewController::outlineViewChildOfItem(VXSOutlineView&, std::size_t index, VXSOutlineItem) {
    // Null comes back for an index past the end and also for a row whose controller could not be
    // made.
    return index < controllers_.size() ? controllers_[index].get() : nullptr;
}

QWidget* VXEffectViewController::outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) {
    // The item is compared by address and not dereferenced, so one that matches no current row
    // simply gives null.
    for (const auto& c : controllers_)
        if (c && c.get() == item) return c->view();
    return nullptr;
}

double VXEffectViewController::outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) {
    for (const auto& c : controllers_)
        if (c && c.get() == item) {
            const double h = c->preferredContentSize().height();
            // A row without a preferred height falls back to the height its view has now. An
            // unloaded view counts as 0, so asking for a height does not create the view.
            return h > 0 ? h : (c->isViewLoaded() ? c->view()->height() : 0);
        }
    return 0;
}
