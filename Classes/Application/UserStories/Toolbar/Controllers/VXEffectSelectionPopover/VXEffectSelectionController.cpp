/*
 * Fills and runs a panel that lists filters by category, with search, favourites, recents and a
 * tooltip beside the hovered row. effectsInfo() supplies the raw categories,
 * validateCategoriesAndReload() and selectFiltersCategory() turn them into unfiltered lists,
 * applySearchStringIfExists() derives the filtered lists and retires the old cells, and
 * reloadData() builds the row widgets. Refresh an unfiltered list before applying the search, or
 * the rows show the earlier contents. Recents sit in one process-wide cache behind a lock, while
 * favourites are read from their file again. A shared_ptr must own the controller before it gets a
 * model, because its observers come from weak_from_this().
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionController.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionCellController.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXBlurView.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXEventForwarder.h"
#include "Classes/Common/Views/VXSearchField.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// The entry with this identifier gets special handling twice: filteredArrayUsingSearchField() may
// withhold it, and adjustmentLayerNameForIdentifier() gives it another name on a raw layer.
constexpr const char* kDevelopIdentifier = "DevelopAdjustmentLayer";

// Keeps "no text here" apart from "empty text": a missing key and a value of another type both
// give nullopt, which compares unequal to every string, the empty one included.
std::optional<std::string> textAt(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    const std::string* s = v ? v->asString() : nullptr;
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

// The lenient counterpart of textAt(): a non-dictionary, a missing key and a non-text value all
// collapse to an empty string, so entries without the key compare equal to each other when sorted.
std::string textOf(const ns::Value& entry, const char* key) {
    const ns::Dictionary* d = entry.asDictionary();
    return d ? textAt(*d, key).value_or("") : std::string();
}

// A list of personal entries as read: dictionaries with a text identifier; anything else that a
// damaged file holds is dropped.
ns::Array readPersonalList(const std::string& path) {
    ns::Array out;
    // plistPathForName() returns an empty path when there is no container. That case, an
    // unreadable file and a file whose root is not an array all end as an empty list, so callers
    // cannot tell them from a list with no entries.
    if (path.empty()) return out;
    const auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    const ns::Array* list = value ? value->asArray() : nullptr;
    if (!list) return out;
    for (const ns::Value& entry : *list)
        if (const ns::Dictionary* d = entry.asDictionary(); d && textAt(*d, "Identifier")) out.push_back(entry);
    return out;
}

// Builds text for the log only. The text starts as "(", so a size above 1 means an entry has
// already been written and a comma is due.
std::string describe(const ns::Array& items) {
    std::string text = "(";
    for (const ns::Value& v : items)
        text += (text.size() > 1 ? ", {Identifier = " : "{Identifier = ") + textOf(v, "Identifier") + "; Name = " +
                textOf(v, "Name") + ";}";
    return text + ")";
}

// An unset items means the file has not been read yet; an empty array means it was read and held
// nothing. The lock covers both the cache and the file access made on its behalf.
struct RecentState {
    std::mutex lock;
    std::optional<ns::Array> items;
};
// The function-local static is created on first use and shared by every controller in the process,
// so a recent entry recorded through one panel is seen by another.
RecentState& recentState() {
    static RecentState s;
    return s;
}

// Searches the localized text rather than the stored key, so users find a filter by the words they
// see. Absent text never matches.
bool containsText(const std::optional<std::string>& text, const QString& needle) {
    if (!text) return false;
    return QString::fromStdString(VXSLocalization::localizedStringForKey(*text)).contains(needle, Qt::CaseInsensitive);
}

}  // namespace

// ---- section header ----

VXFiltersCatalogSectionHeaderController::VXFiltersCatalogSectionHeaderController(std::string name, bool delimeterExists)
    : VXBundleViewController("VXFiltersCatalogSectionHeaderController"), delimeterExists_(delimeterExists),
      name_(std::move(name)) {}

// Lays the header out with its delimiter first, then takes the delimiter away when it is not
// wanted. The final heights must agree with headerHeightWithDelimiter() and
// headerHeightWithoutDelimiter(), because reloadData() fixes the row height from those.
void VXFiltersCatalogSectionHeaderController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QString::fromStdString(nibName()));
    root->resize(260, kHeightWithDelimiter);
    auto* delim = new VXSView(root);
    delim->setObjectName("delimView");
    delim->setBackgroundColor(QColor(70, 70, 70));
    delim->setGeometry(10, 6, 240, 1);
    label_ = new QLabel(root);
    label_->setObjectName("label");
    label_->setStyleSheet("color: #d0d0d0; font-size: 10px; font-weight: bold;");
    label_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(name_)).toUpper());
    label_->setGeometry(14, 6 + kDelimiterToTitle + 4, 236, 16);
    delimView_ = delim;
    root->setFixedHeight(kHeightWithDelimiter);
    // Without the line above it the title moves up to y = 8 and the header loses twice
    // kDelimiterToTitle in height, the same subtraction that headerHeightWithoutDelimiter() makes.
    if (!delimeterExists_) {
        delete delim;
        label_->move(14, 4 + 4);
        root->setFixedHeight(kHeightWithDelimiter - 2 * kDelimiterToTitle);
    }
    setView(root);
}

// ---- catalogue: class level ----

VXEffectSelectionController::VXEffectSelectionController() : VXViewController("VXEffectSelectionController") {}

// Live cells are unsubscribed here; retired ones already were when applySearchStringIfExists() set
// them aside. The tooltip window has no parent widget, so Qt would not delete it along with the
// panel.
VXEffectSelectionController::~VXEffectSelectionController() {
    for (auto& [id, cell] : cellControllers_) cell->removeObservers();
    for (auto& cell : extraCells_) cell->removeObservers();
    if (auto model = observedDebugModel_.lock()) model->removeObserver(this);
    if (tooltipContainer_) delete tooltipContainer_.data();
}

// Each list has a folder of its own name in the container, so "Recents" gives
// <container>/Recents/Recents.plist. A folder that cannot be created is only logged and the path
// is still returned, leaving the following read or write to meet the failure. An empty result
// means there is no container.
std::string VXEffectSelectionController::plistPathForName(const std::string& name) {
    const auto container = NSFileManagerContainerDirectory::containerDirectory();
    if (!container || container->empty()) {
        VXSLOG("No application-group container for the list %s", name.c_str());
        return {};
    }
    const std::string folder = *container + "/" + name;
    ns::Error error;
    if (!ns::FileManager::defaultManager().createDirectoryAtPath(folder, true, &error))
        VXSLOG("cannot create the folder of the list %s: %s", folder.c_str(), error.message.c_str());
    return folder + "/" + name + ".plist";
}

ns::Array VXEffectSelectionController::getFavoriteItems() { return readPersonalList(plistPathForName("Favorites")); }

// favorites_ changes only after the file was written, so on a false result the panel still holds
// the list it had. The new list goes in unfiltered; the search text is applied to it at the next
// applySearchStringIfExists().
bool VXEffectSelectionController::setFavoriteItems(const ns::Array& items) {
    const std::string path = plistPathForName("Favorites");
    if (path.empty() || !ns::PropertyListSerialization::writePropertyList(ns::Value(items), path, true)) {
        VXSLOG("cannot write the list %s to %s", describe(items).c_str(), path.c_str());
        return false;
    }
    favorites_ = items;
    return true;
}

// Reads the file once and then serves the cache. The caller gets a copy, so changing it has no
// effect until it is passed to setRecentItems(). The lock is held during the read, which keeps two
// threads from loading the list at the same time.
ns::Array VXEffectSelectionController::getRecentItems() {
    RecentState& s = recentState();
    std::lock_guard guard(s.lock);
    if (!s.items) s.items = readPersonalList(plistPathForName("Recents"));
    return *s.items;
}

// Unlike setFavoriteItems(), this takes the new list into the cache whatever the write returned,
// so later reads in this process see it even when there is no container to store it in.
void VXEffectSelectionController::setRecentItems(const ns::Array& items) {
    RecentState& s = recentState();
    std::lock_guard guard(s.lock);
    const std::string path = plistPathForName("Recents");
    if (!path.empty()) ns::PropertyListSerialization::writePropertyList(ns::Value(items), path, true);
    s.items = items;
}

// Returns the cache to "not read yet", so the next getRecentItems() goes back to the file. Storing
// an empty array instead would hide the file's contents.
void VXEffectSelectionController::resetRecentItemsCache() {
    RecentState& s = recentState();
    std::lock_guard guard(s.lock);
    s.items.reset();
}

// The position in the table is the category id, so the order must follow the id values. The
// strings do double duty: they are matched against "Name" in the effects information and serve as
// localization keys for titles. Changing one detaches its category from the data. Ids past the end
// give an empty name.
std::string VXEffectSelectionController::categoryNameForId(uint64_t id) {
    static const char* const names[] = {"All",          "Favorites", "Recent",       "",        "Essential", "Issue Fixers",
                                        "Creative",     "Professional", "Utility", "Velmora 2019", "Develop"};
    return id < std::size(names) ? names[id] : "";
}

double VXEffectSelectionController::effectSelectionCellControllerHeight() { return VXEffectSelectionCellController::kHeight; }
double VXEffectSelectionController::headerHeightWithoutDelimiter() {
    return VXFiltersCatalogSectionHeaderController::kHeightWithDelimiter - 2 * VXFiltersCatalogSectionHeaderController::kDelimiterToTitle;
}
double VXEffectSelectionController::headerHeightWithDelimiter() { return VXFiltersCatalogSectionHeaderController::kHeightWithDelimiter; }

// ---- catalogue: document ----

VXEditorContext VXEffectSelectionController::editor() const { return VXEditorContext::of(mainModel()); }

// The plain pointer does not keep the processor alive, so use it within the call and do not store
// it. It is null when the context has no processor, which callers check for.
VXImageProcessorProtocol* VXEffectSelectionController::processor() const {
    return VXEditorContext::of(mainModel()).imageProcessor().get();
}

std::shared_ptr<VXIPLayer> VXEffectSelectionController::activeLayer() const {
    auto* v = processor();
    return v ? v->activeLayer() : nullptr;
}

// With no document or no application state the develop filters count as switched off.
bool VXEffectSelectionController::developFiltersShown() const {
    const auto doc = editor();
    auto state = doc.appState();
    return state && state->debugModel()->showDevelopFilters();
}

// Returns the categories by value, or an empty array when the processor or its provider is absent,
// so the loops over it need no null checks. References into the result last only as long as that
// copy: anything needed after a loop must be copied out.
ns::Array VXEffectSelectionController::effectsInfo() const {
    auto* v = processor();
    auto* provider = v ? v->layerEffectsProvider() : nullptr;
    return provider ? provider->effectsInfo() : ns::Array{};
}

void VXEffectSelectionController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // The old debug model is remembered in its own field so that it can be unsubscribed here
    // without going through the main model. This comes before the new model is installed.
    if (auto old = observedDebugModel_.lock()) old->removeObserver(this);
    observedDebugModel_.reset();
    // The base class must hold the new model before the lines below run, because editor(),
    // processor() and activeLayer() start from mainModel().
    VXViewController::setMainModel(model);
    if (const auto doc = editor())
        if (auto state = doc.appState()) {
            const auto& debug = state->debugModel();
            debug->addObserver(std::dynamic_pointer_cast<VXModelObserver>(weak_from_this().lock()));
            observedDebugModel_ = debug;
        }
    // Removed before the processor is looked up, so a model without a processor does not leave the
    // panel listening to the previous one.
    activeLayerObservation_.remove();
    if (auto* v = processor()) {
        std::weak_ptr<VXEffectSelectionController> weak =
            std::dynamic_pointer_cast<VXEffectSelectionController>(weak_from_this().lock());
        activeLayerObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXImageProcessorActiveLayerDidChange, vxIdentity(v), [weak](const ns::Notification&) {
                // The order matters little to the list but both steps are needed: the sublayer
                // subscription has to move to the new active layer, and whether the develop entry
                // is offered depends on that layer. The weak pointer lets a late notification find
                // the controller gone.
                if (auto s = weak.lock()) {
                    s->observeActiveLayer();
                    s->applySearchStringIfExists();
                }
            });
    }
    observeActiveLayer();
    validateCategoriesAndReload();
    configGroupsMenu();
}

// Ties the sublayer subscription to the layer that is active now and drops the previous one first,
// so changes in a layer that is no longer active do not rebuild the rows. With no active layer
// nothing is observed.
void VXEffectSelectionController::observeActiveLayer() {
    sublayersObservation_.remove();
    auto layer = activeLayer();
    if (!layer) return;
    std::weak_ptr<VXEffectSelectionController> weak =
        std::dynamic_pointer_cast<VXEffectSelectionController>(weak_from_this().lock());
    sublayersObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXLayerDidChangeSublayersNotification, static_cast<const VXIPLayer*>(layer.get()), [weak](const ns::Notification&) {
            if (auto s = weak.lock()) s->applySearchStringIfExists();
        });
}

// Puts the controller's own record, bound to this document's application state, ahead of those of
// the base class. Without a document, a state or an owning shared_ptr, only the base records are
// returned.
std::vector<std::shared_ptr<VXNotificationObserver>> VXEffectSelectionController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::dynamic_pointer_cast<VXEffectSelectionController>(weak_from_this().lock());
    const auto doc = editor();
    if (self && doc)
        if (auto state = std::dynamic_pointer_cast<VXObject>(doc.appState())) {
            std::weak_ptr<VXEffectSelectionController> weak = self;
            records.push_back(VXNotificationObserver::instanceWithTarget(
                self, [weak](const ns::Notification&) { if (auto s = weak.lock()) s->appTransitStart(); },
                kVXTransitStartNotification, state));
        }
    auto base = VXViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

void VXEffectSelectionController::appTransitStart() {
    const auto doc = editor();
    auto state = doc.appState();
    if (!state) return;
    // The on-canvas filter tools keep the catalogue open beside them.
    static const VXModes keep{VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays};
    if (!state->isFromMode(keep)) sendHideReaction();
}

// Asks for the panel to be hidden through the editor context and does not touch the view here. The
// clean-up in viewShown(false) runs when the view receives its Hide event.
void VXEffectSelectionController::sendHideReaction() {
    editor().reactionMark(VXUIIdChangeFilterCatalogVisibility, ns::Value(false));
}

// The menu is thrown away because its items were chosen under the old flag; groupsMenu() builds
// another on demand. The sections are rebuilt before the search is applied, since the search reads
// filtersForAll_ and would otherwise filter the old sections.
void VXEffectSelectionController::debugModelDidChangeShowDevelopFiltersFlag(VXVelDebugModel&) {
    if (groupsMenu_) groupsMenu_->close();
    groupsMenu_.reset();
    validateCategoriesAndReload();
    // The flag also decides whether the develop entry is offered, which the search filter settles.
    applySearchStringIfExists();
}

// ---- lists ----

ns::Array VXEffectSelectionController::filtersForCategory(uint64_t id) const {
    const std::string name = categoryNameForId(id);
    for (const ns::Value& value : effectsInfo()) {
        const ns::Dictionary* category = value.asDictionary();
        // textAt() is used here rather than textOf(): a category without a name yields nullopt and
        // is skipped, so an id whose own name is empty cannot pick it up by accident.
        if (!category || textAt(*category, "Name") != name) continue;
        const ns::Value* layers = ns::find(*category, "AdjustmentLayers");
        ns::Array list = layers && layers->asArray() ? *layers->asArray() : ns::Array{};
        // Sorts a copy by the stored name, not the localized one, ignoring case. Entries whose
        // names compare equal keep the provider's order. The search keeps this order within its
        // two groups of matches.
        std::stable_sort(list.begin(), list.end(), [](const ns::Value& a, const ns::Value& b) {
            return QString::fromStdString(textOf(a, "Name")).compare(QString::fromStdString(textOf(b, "Name")),
                                                                     Qt::CaseInsensitive) < 0;
        });
        return list;
    }
    return {};
}

// Merges the categories into one flat list without repeats, leaving out those flagged
// HiddenForAddFiltersPanel. Repeats are judged by name, not identifier: a name found in two
// categories appears once, with the data of the first. The filtered list also receives the whole
// result, until applySearchStringIfExists() derives it from the selected group.
void VXEffectSelectionController::updateAllAdjLayers() {
    ns::Array all;
    std::vector<std::string> names;
    for (const ns::Value& value : effectsInfo()) {
        const ns::Dictionary* category = value.asDictionary();
        if (!category) continue;
        if (const ns::Value* hidden = ns::find(*category, "HiddenForAddFiltersPanel"); hidden && hidden->boolValue()) continue;
        const ns::Value* layers = ns::find(*category, "AdjustmentLayers");
        if (!layers || !layers->asArray()) continue;
        for (const ns::Value& entry : *layers->asArray()) {
            const std::string name = textOf(entry, "Name");
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            names.push_back(name);
            ns::Dictionary flat;
            // Only these keys are carried over. The picture name is not among them, which does not
            // affect the tooltip because it looks the filter up in effectsInfo() again.
            for (const char* key : {"Name", "Identifier", "InfoDescription"})
                if (const ns::Dictionary* d = entry.asDictionary())
                    if (const ns::Value* v = ns::find(*d, key)) flat[key] = *v;
            all.push_back(flat);
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const ns::Value& a, const ns::Value& b) {
        return QString::fromStdString(textOf(a, "Name")).compare(QString::fromStdString(textOf(b, "Name")), Qt::CaseInsensitive) < 0;
    });
    allAdjLayers_ = all;
    filteredAdjLayersOfSelectedGroup_ = all;
}

// Makes one section per wanted category that the effects information knows, even if the category
// has no filters. A section's index is therefore not its index in categoriesForAll_: if "Issue
// Fixers" is unknown, section 1 is "Creative". headerTitleOfRow() repeats the same test to
// translate back, so change both together.
void VXEffectSelectionController::prepearFiltersForAll() {
    filtersForAll_.clear();
    const ns::Array info = effectsInfo();
    for (uint64_t id : categoriesForAll_) {
        const std::string name = categoryNameForId(id);
        const bool known = std::any_of(info.begin(), info.end(), [&](const ns::Value& c) { return textOf(c, "Name") == name; });
        if (known) filtersForAll_.push_back(filtersForCategory(id));
    }
    filteredFiltersForAll_ = filtersForAll_;
}

void VXEffectSelectionController::validateCategoriesAndReload() {
    categoriesForAll_ = {Essential, IssueFixers, Creative, Professional, Utility, Velmora2019, Develop};
    // Cutting the list to 5 drops its last two entries, Velmora2019 and Develop. This depends on
    // the order of the line above, so a new category for general use has to go before those two,
    // with the 5 raised to match.
    if (!developFiltersShown()) categoriesForAll_.resize(5);
    updateAllAdjLayers();
    prepearFiltersForAll();
    reloadData();
}

// Prepares the unfiltered sources for the new category before applySearchStringIfExists() filters
// them and rebuilds the rows. favorites_ is reloaded for every category, because configureCell()
// decides the star of each row from it. Ids above Recent are the ones backed by a category of the
// effects information.
void VXEffectSelectionController::selectFiltersCategory(uint64_t id) {
    validateGroupsMenuWithIndex(id);
    favorites_ = getFavoriteItems();
    if (id == Recent) recents_ = getRecentItems();
    if (id > Recent) adjLayersOfSelectedGroup_ = filtersForCategory(id);
    selectedFiltersCategory_ = id;
    applySearchStringIfExists();
}

// Drops the develop entry when it should not be offered, then ranks matches in two passes: entries
// containing the whole phrase come first, then those where each word occurs somewhere in the name
// or description. For "soft light", a filter named "Soft Light" precedes one named "Light"
// described as "soft glow". With no search text the list returns in its given order.
ns::Array VXEffectSelectionController::filteredArrayUsingSearchField(const ns::Array& entries) const {
    ns::Array copy = entries;
    // The product's filter list never shows an image layer's develop layer, so with the develop
    // filters off its entry would add a filter nobody sees; with them on it goes while the layer
    // already has a visible one.
    bool offerDevelop = developFiltersShown();
    if (auto layer = activeLayer())
        if (auto develop = layer->developLayer(); develop && !develop->hidden()) offerDevelop = false;
    if (!offerDevelop) {
        auto it = std::find_if(copy.begin(), copy.end(),
                               [](const ns::Value& e) { return textOf(e, "Identifier") == kDevelopIdentifier; });
        if (it != copy.end()) copy.erase(it);
    }
    const QString text = searchField() ? searchField()->text().trimmed() : QString();
    if (text.isEmpty()) return copy;
    const QStringList words = text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // Joining the words with single spaces evens out the typing: "soft   light" is searched as the
    // phrase "soft light".
    const QString phrase = words.join(' ');
    ns::Array first, second;
    // Marks what the first pass took, so that an entry matching the phrase is not listed again by
    // the second. It is sized after the develop entry was erased, which keeps its indices in step
    // with copy.
    std::vector<bool> taken(copy.size(), false);
    for (std::size_t i = 0; i < copy.size(); ++i) {
        const ns::Dictionary* d = copy[i].asDictionary();
        if (!d) continue;
        if (containsText(textAt(*d, "Name"), phrase) || containsText(textAt(*d, "InfoDescription"), phrase)) {
            first.push_back(copy[i]);
            taken[i] = true;
        }
    }
    for (std::size_t i = 0; i < copy.size(); ++i) {
        const ns::Dictionary* d = copy[i].asDictionary();
        if (taken[i] || !d) continue;
        const auto name = textAt(*d, "Name"), description = textAt(*d, "InfoDescription");
        // Each word may be found in a different field, one in the name and another in the
        // description. For a single word this is the same test as the phrase, so the second pass
        // adds nothing.
        const bool every = std::all_of(words.begin(), words.end(), [&](const QString& w) {
            return containsText(name, w) || containsText(description, w);
        });
        if (every) second.push_back(copy[i]);
    }
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

void VXEffectSelectionController::applySearchStringIfExists() {
    // No work is done while the panel is hidden or not yet loaded. viewShown(true) calls this
    // again, which picks up whatever changed in the meantime.
    if (hidden()) return;
    switch (selectedFiltersCategory_) {
        case All:
            filteredFiltersForAll_.clear();
            for (const ns::Array& section : filtersForAll_) filteredFiltersForAll_.push_back(filteredArrayUsingSearchField(section));
            break;
        // Favourites and recents are filtered from a fresh source each time, not from the member
        // itself: filtering the already filtered list would keep entries lost after the user
        // shortens the search text.
        case Favorites: favorites_ = filteredArrayUsingSearchField(getFavoriteItems()); break;
        case Recent: recents_ = filteredArrayUsingSearchField(getRecentItems()); break;
        default: filteredAdjLayersOfSelectedGroup_ = filteredArrayUsingSearchField(adjLayersOfSelectedGroup_); break;
    }
    // The cells are kept until the next rebuild: the add that brought us here may run inside the
    // event handler of one of their views. The generation before them is in no event any more.
    retiredCells_.clear();
    for (auto& [id, cell] : cellControllers_) retiredCells_.push_back(cell);
    retiredCells_.insert(retiredCells_.end(), extraCells_.begin(), extraCells_.end());
    // Retired cells stay alive until the next rebuild but must stop reacting to notifications, or
    // they would act alongside the cells that replace them.
    for (auto& cell : retiredCells_) cell->removeObservers();
    cellControllers_.clear();
    extraCells_.clear();
    // Cleared before the reload so that the tooltip update at the end of reloadData() finds no
    // selected cell and hides the tooltip, rather than pointing at a row that has been removed.
    selectedCell_.reset();
    reloadData();
}

// Looks through every category, hidden ones included, and returns the first stored name, not
// localized. On a raw layer the develop entry is read under "NameRAW" instead of "Name". If an
// entry matches but lacks that text, the search goes on; nullopt means no category could name the
// filter.
std::optional<std::string> VXEffectSelectionController::adjustmentLayerNameForIdentifier(const std::string& identifier) const {
    auto layer = activeLayer();
    for (const ns::Value& c : effectsInfo()) {
        const ns::Dictionary* category = c.asDictionary();
        const ns::Value* layers = category ? ns::find(*category, "AdjustmentLayers") : nullptr;
        if (!layers || !layers->asArray()) continue;
        for (const ns::Value& entry : *layers->asArray()) {
            const ns::Dictionary* d = entry.asDictionary();
            if (!d || textAt(*d, "Identifier") != identifier) continue;
            const bool raw = identifier == kDevelopIdentifier && layer && layer->isRaw();
            if (auto name = textAt(*d, raw ? "NameRAW" : "Name")) return name;
        }
    }
    return std::nullopt;
}

// ---- rows ----

std::size_t VXEffectSelectionController::numberOfRows() const {
    switch (selectedFiltersCategory_) {
        case All: {
            // Starts from one header row per section and adds the filters: sections of 3, 0 and 2
            // filters make 3 + 5 = 8 rows. A section that the search has emptied still shows its
            // header.
            std::size_t n = filteredFiltersForAll_.size();
            for (const ns::Array& s : filteredFiltersForAll_) n += s.size();
            return n;
        }
        case Favorites: return favorites_.size();
        case Recent: return recents_.size();
        default: return filteredAdjLayersOfSelectedGroup_.size();
    }
}

struct VXEffectSelectionController::Ids {
    std::size_t section = 0;
    std::optional<std::size_t> filter;  // none: the section's header
};

namespace {
// Walks the sections of "All": a section's first row is its header.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> locate(const std::vector<ns::Array>& sections,
                                                                         std::size_t row) {
    // With sections of 2, 0 and 3 filters, row 3 loses one for the first header and two for its
    // filters, reaches 0 and is the header of section 1. Row 5 arrives at section 2 as 1, loses
    // one for the header and is its filter 0. Rows past the last section give nullopt.
    for (std::size_t s = 0; s < sections.size(); ++s) {
        if (row == 0) return std::make_pair(s, std::optional<std::size_t>());
        --row;
        if (row < sections[s].size()) return std::make_pair(s, std::optional<std::size_t>(row));
        row -= sections[s].size();
    }
    return std::nullopt;
}
}  // namespace

// Gives the category name when the row is a section header and nullopt otherwise, so callers also
// use it as the test for "is this a header". Only "All" has headers.
std::optional<std::string> VXEffectSelectionController::headerTitleOfRow(std::size_t row) const {
    if (selectedFiltersCategory_ != All) return std::nullopt;
    const auto at = locate(filteredFiltersForAll_, row);
    if (!at || at->second || at->first >= categoriesForAll_.size()) return std::nullopt;
    // Sections exist only for categories the effect catalogue has: count them in order.
    std::size_t section = 0;
    const ns::Array info = effectsInfo();
    for (uint64_t id : categoriesForAll_) {
        const std::string name = categoryNameForId(id);
        if (!std::any_of(info.begin(), info.end(), [&](const ns::Value& c) { return textOf(c, "Name") == name; })) continue;
        if (section++ == at->first) return name;
    }
    return std::nullopt;
}

// The pointer leads into one of the filtered lists and is valid until that list is next assigned.
// It is null for a header, for a row past the end and for an entry that is not a dictionary.
const ns::Dictionary* VXEffectSelectionController::entryOfRow(std::size_t row) const {
    const ns::Array* list = nullptr;
    switch (selectedFiltersCategory_) {
        case All: {
            const auto at = locate(filteredFiltersForAll_, row);
            if (!at || !at->second) return nullptr;
            return filteredFiltersForAll_[at->first][*at->second].asDictionary();
        }
        case Favorites: list = &favorites_; break;
        case Recent: list = &recents_; break;
        default: list = &filteredAdjLayersOfSelectedGroup_; break;
    }
    return row < list->size() ? (*list)[row].asDictionary() : nullptr;
}

double VXEffectSelectionController::heightOfRow(std::size_t row) const {
    // Row 0 is the one header without a delimiter, the same condition viewForRow() uses when it
    // creates the header. If the two differ, the title is clipped or leaves a gap.
    if (headerTitleOfRow(row)) return row == 0 ? headerHeightWithoutDelimiter() : headerHeightWithDelimiter();
    return effectSelectionCellControllerHeight();
}

// Keeps one cell per identifier, creating it on first request and configuring it again on each
// one. The map owns the cell; the returned pointer should not be held, because the next search
// moves the cells to the retired list and the one after that releases them.
VXEffectSelectionCellController* VXEffectSelectionController::effectSelectionCellControllForLayerIdentifier(
    const std::string& identifier) {
    auto& cell = cellControllers_[identifier];
    if (!cell) cell = std::make_shared<VXEffectSelectionCellController>();
    configureCell(*cell, identifier);
    return cell.get();
}

void VXEffectSelectionController::configureCell(VXEffectSelectionCellController& cell, const std::string& identifier) {
    cell.setMainModel(mainModel());
    cell.setMainPopoverController(std::dynamic_pointer_cast<VXEffectSelectionController>(weak_from_this().lock()));
    // An identifier that the effects information does not know leaves the name empty, which
    // viewForRow() takes as its cue to fall back on the entry's stored name.
    cell.setItemName(adjustmentLayerNameForIdentifier(identifier).value_or(""));
    cell.setLayerIdentifier(identifier);
    cell.setFavotireEnabled(std::any_of(favorites_.begin(), favorites_.end(),
                                        [&](const ns::Value& e) { return textOf(e, "Identifier") == identifier; }));
}

QWidget* VXEffectSelectionController::viewForRow(std::size_t row) {
    if (auto title = headerTitleOfRow(row)) {
        auto header = std::make_shared<VXFiltersCatalogSectionHeaderController>(*title, row != 0);
        // The controller is kept in headers_ for as long as its view is in the list; reloadData()
        // releases the whole set once the views have been taken out.
        headers_.push_back(header);
        return header->view();
    }
    const ns::Dictionary* entry = entryOfRow(row);
    if (!entry) return nullptr;
    const std::string identifier = textAt(*entry, "Identifier").value_or("");
    VXEffectSelectionCellController* cell = effectSelectionCellControllForLayerIdentifier(identifier);
    // A filter listed in two sections of "All" shows in both: the second row gets a cell of its own.
    if (cell->isViewLoaded() && cell->view()->parentWidget() == listContent_.data()) {
        auto extra = std::make_shared<VXEffectSelectionCellController>();
        configureCell(*extra, identifier);
        extraCells_.push_back(extra);
        cell = extra.get();
    }
    // A personal entry the catalogue no longer names keeps the name it was stored with.
    if (cell->itemName().empty()) cell->setItemName(textAt(*entry, "Name").value_or(identifier));
    return cell->view();
}

// Rebuilds the visible rows from the current filtered lists without filtering anything itself.
// Before the view is loaded it does nothing; loadView() ends with a rebuild that makes up for it.
void VXEffectSelectionController::reloadData() {
    if (!isViewLoaded() || !listLayout_) return;
    // takeAt() hands over the layout item, which must be deleted here, but not its widget. The
    // widgets are only hidden and detached, because a cell still in cellControllers_ may be placed
    // again, and the duplicate check in viewForRow() relies on their having no parent.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
        }
        delete item;
    }
    headers_.clear();
    const std::size_t n = numberOfRows();
    for (std::size_t row = 0; row < n; ++row)
        if (QWidget* v = viewForRow(row)) {
            v->setParent(listContent_);
            v->setFixedHeight(int(heightOfRow(row)));
            listLayout_->addWidget(v);
            // Changing a widget's parent hides it in Qt, so each row has to be shown explicitly.
            v->show();
        }
    // The stretch takes up spare height, keeping a short list at the top instead of spreading its
    // rows over the panel.
    listLayout_->addStretch(1);
    listContent_->adjustSize();
    tuneTooltipForSelectedCell();
}

// ---- menu ----

VXASuperMenu* VXEffectSelectionController::groupsMenu() {
    // The menu is built at first need and then reused; without a main model the result is null. It
    // captures the state of the develop flag, which is why a change of that flag discards it.
    if (groupsMenu_ || !mainModel()) return groupsMenu_.get();
    groupsMenu_ = std::make_shared<VXASuperMenu>();
    groupsMenu_->setSettings(VXSuperMenuSettingsApplicationStyle::applicationStyle());
    std::weak_ptr<VXEffectSelectionController> weak =
        std::dynamic_pointer_cast<VXEffectSelectionController>(weak_from_this().lock());
    const bool develop = developFiltersShown();
    for (uint64_t id = All; id <= Develop; ++id) {
        if (id == Separator) {
            // The separator occupies a place in the menu, so an item's index stays equal to its
            // category id. validateGroupsMenuWithIndex() depends on that.
            groupsMenu_->addItem(VXSuperMenuItem::separatorItem());
            continue;
        }
        // Ends the loop rather than skipping one item: Velmora2019 and the ids after it are the
        // develop categories. A category for general use must therefore have a lower id.
        if (id == Velmora2019 && !develop) break;
        auto item = std::make_shared<VXAppStyleMenuItem>(
            QString::fromStdString(VXSLocalization::localizedStringForKey(categoryNameForId(id))), QString(),
            [weak](VXSuperMenuItem& i) {
                if (auto s = weak.lock()) s->groupsMenuDidSelectItem(uint64_t(i.tag()));
            });
        // The tag carries the category id to the callback, which passes it to
        // groupsMenuDidSelectItem().
        item->setTag(int64_t(id));
        groupsMenu_->addItem(item);
    }
    validateGroupsMenuWithIndex(selectedFiltersCategory_);
    return groupsMenu_.get();
}

void VXEffectSelectionController::configGroupsMenu() {
    selectedFiltersCategory_ = All;
    validateGroupsMenuWithIndex(All);
}

// Brings the check mark and the button's title in line with the category. It does not create the
// menu: before the first opening only the button needs a title, which comes from the category
// name.
void VXEffectSelectionController::validateGroupsMenuWithIndex(uint64_t id) {
    VXASuperMenu* menu = groupsMenu_.get();
    if (!menu) {
        if (groupsMenuBtn_) groupsMenuBtn_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(categoryNameForId(id))));
        return;
    }
    const auto& items = menu->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->isSeparatorItem()) continue;
        // Compares the item's position with the id, which works because groupsMenu() adds one item
        // for each id in order, the separator included.
        items[i]->setState(i == id ? 1 : 0);
        if (i == id && groupsMenuBtn_) groupsMenuBtn_->setText(items[i]->title());
    }
}

void VXEffectSelectionController::onGroupsMenuButtonPressed() {
    if (!groupsMenuBtn_) return;
    // Pressing the button toggles it; if that releases it, nothing is opened. The popup's callback
    // releases the button as well.
    groupsMenuBtn_->setPushed(!groupsMenuBtn_->isPushed());
    if (!groupsMenuBtn_->isPushed() || !groupsMenu()) return;
    QPointer<VXButton> button = groupsMenuBtn_;
    // While this is set, adjustmentLayerCellSelectionHandler() leaves the selection alone, so
    // moving the pointer over the open menu does not select rows beneath it. The callback clears
    // it and holds only weak references, in case the panel is gone by then.
    groupsMenuOpen_ = true;
    std::weak_ptr<VXEffectSelectionController> weak =
        std::dynamic_pointer_cast<VXEffectSelectionController>(weak_from_this().lock());
    groupsMenu_->popUpFromView(groupsMenuBtn_, [button, weak] {
        if (button) button->setPushed(false);
        if (auto s = weak.lock()) s->groupsMenuOpen_ = false;
    });
}

void VXEffectSelectionController::groupsMenuDidSelectItem(uint64_t tag) { selectFiltersCategory(tag); }

// ---- view ----

VXSearchField* VXEffectSelectionController::searchField() const {
    return searchFieldController_ ? searchFieldController_->searchField() : nullptr;
}

// view() builds the view on first use, so isViewLoaded() is asked first to keep a mere question
// from creating the panel. isHidden() concerns the panel's own state: a panel inside a window that
// is not showing does not count as hidden for that reason.
bool VXEffectSelectionController::hidden() const {
    auto* self = const_cast<VXEffectSelectionController*>(this);
    return !self->isViewLoaded() || self->view()->isHidden();
}

void VXEffectSelectionController::setHidden(bool hide) {
    if (!isViewLoaded()) return;
    view()->setHidden(hide);
}

// Hiding clears the search, so the panel opens next time with the full list, and takes down the
// tooltip, which is a separate window and would otherwise stay on screen. Showing rebuilds the
// rows, since updates were skipped while hidden, and then gives the keyboard to the search field.
void VXEffectSelectionController::viewShown(bool shown) {
    if (!shown) {
        if (searchField()) searchField()->setText(QString());
        if (tooltipContainer_) tooltipContainer_->hide();
        return;
    }
    applySearchStringIfExists();
    if (searchField()) searchField()->setFocus();
}

VXBlurView* VXEffectSelectionController::popoverView() const { return popoverView_; }

void VXEffectSelectionController::setupPopoverBackground() {
    const bool blurred = VXBlurView::supportBlurredBackground();
    for (VXBlurView* v : {popoverView_.data(), tooltipBlurView_.data()}) {
        if (!v) continue;
        // With blur available the views are fully transparent and the blur itself is the
        // background. Otherwise a dark grey at 95% opacity keeps the text readable over the
        // canvas.
        v->setBackgroundColor(blurred ? QColor(0, 0, 0, 0) : QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.95f));
        v->setBlurEnabled(blurred);
    }
}

// Builds the widgets first and hands over the root with setView(); the steps after that need a
// loaded view. The row rebuild comes last, when the list layout, favourites and search field it
// reads are in place.
void VXEffectSelectionController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QString::fromStdString(nibName()));
    root->resize(260, 600);
    popoverView_ = new VXBlurView(root);
    popoverView_->setObjectName("popoverView");
    popoverView_->setRoundedCorners(0);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    groupsMenuBtn_ = new VXButton(root);
    groupsMenuBtn_->setObjectName("groupsMenuBtn");
    groupsMenuBtn_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tooltipBtn_ = new VXButton(root);
    tooltipBtn_->setObjectName("tooltipBtn");
    tooltipBtn_->setText("?");
    tooltipBtn_->setFixedSize(20, 20);
    top->addWidget(groupsMenuBtn_, 1);
    top->addWidget(tooltipBtn_);
    column->addLayout(top);
    searchFieldContainer_ = new QWidget(root);
    searchFieldContainer_->setObjectName("searchFieldContainer");
    column->addWidget(searchFieldContainer_);
    tableView_ = new QScrollArea(root);
    tableView_->setObjectName("tableView");
    // A click on a row leaves the keyboard in the search field (see the focus proxy below).
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setWidgetResizable(true);
    tableView_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    listContent_ = new QWidget;
    listContent_->setObjectName("listContent");
    // Without tracking, Qt reports mouse moves only while a button is held, and the row under the
    // pointer would not follow a plain hover.
    listContent_->setMouseTracking(true);
    listLayout_ = new QVBoxLayout(listContent_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    tableView_->setWidget(listContent_);
    KLCommon::applyScroller(0, tableView_);
    column->addWidget(tableView_, 1);

    // The tooltip stands beside the panel, outside the column it lives in.
    tooltipContainer_ = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    tooltipContainer_->setObjectName("tooltipContainer");
    // Showing the tooltip must not activate its window, or the search field would lose the
    // keyboard as the pointer moves over the rows.
    tooltipContainer_->setAttribute(Qt::WA_ShowWithoutActivating);
    tooltipContainer_->resize(240, 220);
    tooltipBlurView_ = new VXBlurView(tooltipContainer_);
    tooltipBlurView_->setRoundedCorners(15);
    tooltipBlurView_->setGeometry(tooltipContainer_->rect());
    auto* tip = new QVBoxLayout(tooltipContainer_);
    tip->setContentsMargins(10, 10, 10, 10);
    tooltipImageView_ = new QLabel(tooltipContainer_);
    tooltipImageView_->setObjectName("tooltipImageView");
    tooltipImageView_->setFixedHeight(120);
    tooltipImageView_->setAlignment(Qt::AlignCenter);
    tooltipTitleLabel_ = new QLabel(tooltipContainer_);
    tooltipTitleLabel_->setObjectName("tooltipTitleLabel");
    tooltipTitleLabel_->setStyleSheet("color: white; font-weight: bold;");
    tooltipDescField_ = new QLabel(tooltipContainer_);
    tooltipDescField_->setObjectName("tooltipDescField");
    tooltipDescField_->setWordWrap(true);
    tooltipDescField_->setStyleSheet("color: #d0d0d0; font-size: 11px;");
    tip->addWidget(tooltipImageView_);
    tip->addWidget(tooltipTitleLabel_);
    tip->addWidget(tooltipDescField_, 1);
    tooltipContainer_->hide();
    setView(root);

    // viewDidLoad
    favorites_ = getFavoriteItems();
    recents_ = getRecentItems();
    configGroupsMenu();
    searchFieldController_ = std::make_shared<VXSearchFieldController>(weak_from_this());
    if (QWidget* field = searchFieldController_->view()) {
        auto* pin = new QHBoxLayout(searchFieldContainer_);
        pin->setContentsMargins(0, 0, 0, 0);
        pin->addWidget(field);
    }
    // A click anywhere in the panel gives the keyboard to the search field rather than to the
    // window's view behind, so Esc and Ctrl+L still reach it after a row was double-clicked.
    if (searchField()) {
        root->setFocusPolicy(Qt::ClickFocus);
        root->setFocusProxy(searchField());
    }
    setupPopoverBackground();
    const auto stored = ns::UserDefaults::standardUserDefaults().objectForKey(kTooltipEnabledKey);
    // Tooltips are on until the user has switched them off: a missing setting counts as enabled.
    tooltipBtn_->setPushed(!stored || stored->boolValue());
    // Using root as the context object makes Qt drop these connections when the view is destroyed,
    // so the lambdas holding this are not called after that.
    QObject::connect(groupsMenuBtn_, &QAbstractButton::clicked, root, [this] { onGroupsMenuButtonPressed(); });
    QObject::connect(tooltipBtn_, &QAbstractButton::clicked, root, [this] {
        tooltipBtn_->setPushed(!tooltipBtn_->isPushed());
        switchTooltipsState();
    });
    // Scrolling moves the rows under a pointer that stands still, with no mouse move to report it.
    // The handler therefore tests the rows again against the last known pointer position.
    QObject::connect(tableView_->verticalScrollBar(), &QScrollBar::valueChanged, root,
                     [this] { adjustmentLayerCellSelectionHandler(); });
    // One handler serves several watched widgets, hence the comparison with watched in each case;
    // a Show or Hide of the inner list must not be taken for one of the panel. Returning false
    // leaves the event to its normal handling.
    auto* forwarder = new VXEventForwarder(root, weak_from_this(), [this](QObject* watched, QEvent* e) {
        switch (e->type()) {
            case QEvent::Show:
                if (watched == view()) viewShown(true);
                break;
            case QEvent::Hide:
                if (watched == view()) viewShown(false);
                break;
            case QEvent::Resize:
                // The background view is not part of the column layout, so its size has to follow
                // the panel by hand.
                if (watched == view() && popoverView_) popoverView_->setGeometry(view()->rect());
                break;
            case QEvent::MouseMove:
                if (watched == listContent_.data()) {
                    // Stored before the handler is called, because the handler reads the position
                    // from there and not from the event.
                    VXEffectSelectionCellController::setPointerPosition(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
                    adjustmentLayerCellSelectionHandler();
                }
                break;
            case QEvent::Leave:
                // The pointer is outside the list now: the position last seen inside it would
                // pick its row again and keep the tooltip up.
                if (watched == listContent_.data()) deselectCell();
                break;
            case QEvent::KeyPress: {
                // The field's own Esc never gets here (its controller takes it). Ctrl+L in the
                // field, and either key that another view of the panel lets pass up, are the
                // field's commands too.
                auto* k = static_cast<QKeyEvent*>(e);
                const bool commandL = k->key() == Qt::Key_L && (k->modifiers() & Qt::ControlModifier);
                const bool escape = k->key() == Qt::Key_Escape;
                if ((watched == searchField() && commandL) || (watched == view() && (commandL || escape))) {
                    // Set only for the duration of the call, so that
                    // searchFieldDoCommandBySelector() can tell the "noop:" sent for Ctrl+L from a
                    // "noop:" of any other origin.
                    commandL_ = commandL;
                    const bool consumed =
                        searchFieldDoCommandBySelector(searchField(), commandL ? "noop:" : "cancelOperation:").value_or(false);
                    commandL_ = false;
                    return consumed;
                }
                break;
            }
            default: break;
        }
        return false;
    });
    forwarder->watch(listContent_);
    if (searchField()) forwarder->watch(searchField());
    validateCategoriesAndReload();
}

// A search covers the sections of "All", so typing while another category is chosen switches to
// "All" first.
void VXEffectSelectionController::searchFieldTextDidChange(VXSearchField*) {
    if (selectedFiltersCategory_ != All) {
        selectFiltersCategory(All);
        return;  // the selection applied the search
    }
    applySearchStringIfExists();
}

// Returns true when the command was handled: cancel, or whatever command arrives while commandL_
// is set, asks for the panel to be hidden. False leaves other commands to the field.
std::optional<bool> VXEffectSelectionController::searchFieldDoCommandBySelector(VXSearchField*, const std::string& command) {
    if (command == "cancelOperation:" || commandL_) {
        sendHideReaction();
        return true;
    }
    return false;
}

// Expects the button to be toggled already and stores its state. Switching off hides the tooltip
// at once; switching on shows nothing by itself, and the tooltip appears at the next selection
// update.
void VXEffectSelectionController::switchTooltipsState() {
    const bool on = tooltipBtn_ && tooltipBtn_->isPushed();
    ns::UserDefaults::standardUserDefaults().setBool(kTooltipEnabledKey, on);
    if (!on && tooltipContainer_) tooltipContainer_->hide();
}

// Takes the highlight from the previous cell and remembers the new one; the new cell's own
// highlight is not set here. Both cell collections are searched to find the shared_ptr behind the
// raw pointer, since the selection is held weakly. A cell in neither collection, such as a retired
// one, leaves nothing selected.
void VXEffectSelectionController::selectCell(VXEffectSelectionCellController* cell, const std::string&) {
    auto current = selectedCell_.lock();
    if (cell != current.get()) {
        if (current) current->setSelect(false);
        selectedCell_.reset();
        for (const auto& [id, c] : cellControllers_)
            if (c.get() == cell) selectedCell_ = c;
        for (const auto& c : extraCells_)
            if (c.get() == cell) selectedCell_ = c;
    }
    tuneTooltipForSelectedCell();
}

// Finds the row under the last reported pointer position and leaves the selecting to that cell's
// refreshSelection(). Working from the stored position rather than an event lets scrolling use it
// too. If no row contains the point, the selection is cleared.
void VXEffectSelectionController::adjustmentLayerCellSelectionHandler() {
    if (groupsMenuOpen_ || !isViewLoaded()) return;
    const QPoint global = VXEffectSelectionCellController::pointerPosition();
    auto under = [&](const std::shared_ptr<VXEffectSelectionCellController>& c) {
        return c->isViewLoaded() && c->view()->isVisible() && c->view()->rect().contains(c->view()->mapFromGlobal(global));
    };
    for (const auto& [id, c] : cellControllers_)
        if (under(c)) return c->refreshSelection();
    for (const auto& c : extraCells_)
        if (under(c)) return c->refreshSelection();
    deselectCell();
}

void VXEffectSelectionController::deselectCell() {
    if (auto current = selectedCell_.lock()) current->setSelect(false);
    // Cleared before the tooltip update, which hides the tooltip when it finds no selected cell.
    selectedCell_.reset();
    tuneTooltipForSelectedCell();
}

// Decides from the current state whether the tooltip is shown, so it can be called after any
// change. It needs the tooltip button pushed, the panel visible, and a selected cell that is still
// in the list and known to the effects information; otherwise the tooltip is hidden.
void VXEffectSelectionController::tuneTooltipForSelectedCell() {
    if (!tooltipContainer_) return;
    auto cell = selectedCell_.lock();
    // Holds a copy, because the array returned by effectsInfo() is gone once the loop ends. After
    // a match the remaining categories are skipped, so the first one that has the filter supplies
    // its texts.
    std::optional<ns::Dictionary> entry;
    if (cell)
        for (const ns::Value& c : effectsInfo()) {
            const ns::Dictionary* category = c.asDictionary();
            const ns::Value* layers = category ? ns::find(*category, "AdjustmentLayers") : nullptr;
            if (!layers || !layers->asArray() || entry) continue;
            for (const ns::Value& e : *layers->asArray())
                if (textOf(e, "Identifier") == cell->layerIdentifier() && e.asDictionary()) {
                    entry = *e.asDictionary();
                    break;
                }
        }
    // A cell taken out of the list no longer has it as parent, and its position would mean nothing
    // for placing the tooltip.
    const bool rowShown = cell && cell->isViewLoaded() && cell->view()->parentWidget() == listContent_.data();
    if (!tooltipBtn_ || !tooltipBtn_->isPushed() || !cell || !rowShown || !entry || hidden()) {
        tooltipContainer_->hide();
        return;
    }
    const double H = view()->height(), T = tooltipContainer_->height();
    const QRect row(cell->view()->mapTo(view(), QPoint(0, 0)), cell->view()->size());
    // Centred on the row, moved up when it would pass the panel's bottom.
    tooltipTop_ = row.y() + (row.height() - T) / 2.0;
    // With H = 600, T = 220 and a row 24 high at y = 560, centring gives 560 - 98 = 462. Only 138
    // remain below that, so the top becomes 600 - 220 = 380.
    if (T > H - tooltipTop_) tooltipTop_ = H - T;
    tooltipDescField_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(textAt(*entry, "InfoDescription").value_or(""))));
    tooltipTitleLabel_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(textAt(*entry, "Name").value_or(""))).toUpper());
    QImage picture;
    if (auto base = textAt(*entry, "InfoImageName")) {
        // Pictures are looked up under two spellings, first with "_after" and then with "-after"
        // added to the base name. If neither exists the picture stays null.
        picture = VXBundleImage::imageNamed(QString::fromStdString(*base + "_after"));
        if (picture.isNull()) picture = VXBundleImage::imageNamed(QString::fromStdString(*base + "-after"));
    }
    // Fits the picture into 220 by 120 without distortion: one of 440 by 400 becomes 132 by 120.
    // With no picture the label is cleared and hidden, which leaves its space to the text.
    tooltipImageView_->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture.scaled(
                                                                    220, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    tooltipImageView_->setVisible(!picture.isNull());
    // The tooltip is a window of its own, so its position has to be converted to screen
    // coordinates: 6 pixels to the right of the panel, at the height worked out above.
    tooltipContainer_->move(view()->mapToGlobal(QPoint(view()->width() + 6, int(tooltipTop_))));
    tooltipContainer_->show();
}

VX_REGISTER_CLASS(VXEffectSelectionController)
