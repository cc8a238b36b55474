/*
 * Puts a look-up table on an effect and ties the panel's sliders to the effect's parameters. A new
 * view model and the loaded view both lead to configureView, so either may come first. A table
 * from disk, the recent files or the built-in folder goes through selectLutWithPath, which writes
 * it to the Texture parameter. The menu is built on demand and dropped once its mark or recent
 * list is out of date. Its entries carry list indices as tags, so a list must keep its order
 * between building the menu and the click.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLUTMappingEffectViewController/VXLUTMappingEffectViewController.h"

#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <optional>

#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Path.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// Gives the name shown to the user: "/luts/Warm.cube" becomes "Warm".
std::string baseName(const std::string& path) { return ns::path::deletingPathExtension(ns::path::lastPathComponent(path)); }

std::string downloadLink() {
    // The dictionary stays in a local because find returns a pointer into it. A missing key gives
    // an empty string, which disables the download entry and makes its action do nothing.
    const ns::Dictionary links = VXServiceUtils::externalProperties();
    const ns::Value* link = ns::find(links, VXLUTMappingEffectViewController::kDownloadLinkKey);
    return link ? link->stringValue() : std::string();
}

}  // namespace

VXLUTMappingEffectViewController::~VXLUTMappingEffectViewController() = default;

// ---- the shared lists

std::vector<std::string> VXLUTMappingEffectViewController::bundleLutPaths() {
    // The list is read once per process and then copied out under the lock. That keeps its order
    // fixed, which the tags of the built-in menu entries depend on. A folder that lists as empty
    // is remembered too.
    static std::mutex mutex;
    static std::optional<std::vector<std::string>> paths;
    std::lock_guard<std::mutex> lock(mutex);
    if (!paths) {
        const std::string folder = ns::path::appendingPathComponent(VXBundleAdditions::vexaResourcesPath(), "DefaultLUTs");
        // A folder that cannot be listed gives nothing now; the next request tries again.
        const auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
        if (!names) return {};
        std::vector<std::string> list;
        for (const auto& name : *names)
            if (!name.empty() && name[0] != '.') list.push_back(ns::path::appendingPathComponent(folder, name));
        paths = std::move(list);
    }
    return *paths;
}

// Without a container directory the path is empty; reading then yields an empty dictionary and
// writing does nothing, so the panel works on without a recent list.
std::string VXLUTMappingEffectViewController::recentLutPlistPath() {
    const auto folder = NSFileManagerContainerDirectory::containerDirectory();
    return folder ? ns::path::appendingPathComponent(*folder, "recentLuts.plist") : std::string();
}

ns::Dictionary VXLUTMappingEffectViewController::recentLutProperties() {
    const std::string path = recentLutPlistPath();
    if (path.empty()) return {};
    // A file that is absent, or whose root is not a dictionary, counts as having no properties.
    const auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    const ns::Dictionary* d = value ? value->asDictionary() : nullptr;
    return d ? *d : ns::Dictionary{};
}

// Replaces the whole file, which holds both the recent paths and the last folder. Callers
// therefore read the dictionary, change their own key and write everything back, or the other key
// would be lost.
void VXLUTMappingEffectViewController::setRecentLutProperties(const ns::Dictionary& properties) {
    const std::string path = recentLutPlistPath();
    if (path.empty()) return;
    ns::FileManager::defaultManager().createDirectoryAtPath(ns::path::deletingLastPathComponent(path), true);
    ns::PropertyListSerialization::writePropertyList(properties, path, true);
}

std::vector<std::string> VXLUTMappingEffectViewController::recentLutPaths() {
    std::vector<std::string> paths;
    const ns::Dictionary properties = recentLutProperties();
    // A missing key or a value that is not an array gives an empty list, and empty strings are
    // skipped, so an empty selectedLutPath_ can match no recent entry.
    if (const ns::Value* list = ns::find(properties, kRecentPathsKey); list && list->asArray())
        for (const ns::Value& v : *list->asArray())
            if (!v.stringValue().empty()) paths.push_back(v.stringValue());
    return paths;
}

// Drops the paths whose files no longer exist and keeps the order of the rest. The indices may
// shift, so it has to run before the entries of the menu receive their tags.
void VXLUTMappingEffectViewController::validateRecentLutPaths() {
    ns::Dictionary properties = recentLutProperties();
    ns::Array kept;
    for (const std::string& path : recentLutPaths())
        if (ns::FileManager::defaultManager().fileExistsAtPath(path)) kept.push_back(path);
    properties[kRecentPathsKey] = kept;
    setRecentLutProperties(properties);
}

void VXLUTMappingEffectViewController::addRecentLutPath(const std::string& path) {
    ns::Dictionary properties = recentLutProperties();
    std::vector<std::string> paths = recentLutPaths();
    // Removing the path first turns a repeated choice into a move to the front: with A B C D E
    // stored, choosing C gives C A B D E.
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    // Leaves room for the new path under the limit of 5: A B C D E is cut to A B C D, and adding F
    // gives F A B C D.
    if (paths.size() > kMaxRecentLuts - 1) paths.resize(kMaxRecentLuts - 1);
    paths.insert(paths.begin(), path);
    properties[kRecentPathsKey] = ns::Array(paths.begin(), paths.end());
    setRecentLutProperties(properties);
}

// ---- the panel

std::shared_ptr<VXIPParameter> VXLUTMappingEffectViewController::parameter(const std::string& identifier) const {
    return paramOf(parametersDictionary_, identifier);
}

// The layer's own history comes first and the document's is the fallback. The result may be null,
// and then selectLutWithPath cannot store the file and returns false.
std::shared_ptr<VXHistoryManagerProtocol> VXLUTMappingEffectViewController::historyManager() const {
    const auto layer = viewModel() ? viewModel()->layer() : nullptr;
    if (auto history = layer ? layer->historyManager() : nullptr) return history;
    const auto doc = editor();
    return doc ? doc.historyManager() : nullptr;
}

void VXLUTMappingEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    VXCustomEffectViewController::setViewModel(model);
    const auto effect = model ? model->effect() : nullptr;
    // The same effect arriving again keeps the menu, the mark and the slider bindings. A null
    // effect does not stop here, so the controls are cleared of the former effect's parameters.
    if (effect == shownEffect_.lock() && effect) return;
    // Held weakly, so the panel does not keep an effect alive; once it is gone, lock gives null
    // and the next effect counts as new.
    shownEffect_ = effect;
    // The mark belongs to the previous effect, so the path and the menu built with it go together.
    chooseLutMenu_.reset();
    selectedLutPath_.clear();
    configureView();
}

// Creates the controls without values; viewDidLoad fills them through configureView once the view
// is set.
void VXLUTMappingEffectViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXLUTMappingEffectViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(1, 4, 1, 4);
    column->setSpacing(2);
    chooseLutButton_ = new VXButton(root);
    chooseLutButton_->setObjectName("chooseLutButton");
    chooseLutButton_->setFixedHeight(22);
    column->addWidget(chooseLutButton_);
    const auto slider = [&](const char* name) {
        auto* s = new VXVelmoraSliderView(root);
        s->setObjectName(name);
        s->setFixedHeight(20);
        column->addWidget(s);
        return s;
    };
    amountSlider_ = slider("amountSlider");
    zoomSlider_ = slider("zoomSlider");
    contrastSlider_ = slider("contrastSlider");
    saturationSlider_ = slider("saturationSlider");
    // With the zoom row hidden, the button of 22, three sliders of 20, three gaps of 2 and margins
    // of 8 come to 96 of the fixed 112; the stretch takes the rest and keeps the rows at the top.
    column->addStretch(1);
    root->setFixedHeight(int(kHeight));
    setView(root);
    connectButton<VXLUTMappingEffectViewController>(chooseLutButton_, &VXLUTMappingEffectViewController::onChooseLut);
}

void VXLUTMappingEffectViewController::viewDidLoad() {
    VXCustomEffectViewController::viewDidLoad();
    // A view model set before loading found no sliders to configure, so the work is repeated now
    // that they exist.
    configureView();
}

// Takes the slider's set-up and title from the parameter before binding the two. A null parameter
// hides the row and leaves the rest of the slider untouched.
void VXLUTMappingEffectViewController::configureSlider(VXVelmoraSliderView* slider, const std::shared_ptr<VXIPParameter>& p) {
    if (!slider) return;
    // The effect has no zoom: its slider stays without a parameter, out of sight.
    slider->setVisible(p != nullptr);
    if (!p) return;
    configureSliderFromParameter(*slider, *p, displayScale());
    titleSliderWithParameter(*slider, *p);
    if (slider == saturationSlider_) {
        // Colors and positions pair up by index, six of each, running from 0 to 1; adding a color
        // needs a position at the same place in the other list.
        slider->setGradientColors({QColor("#3b3b3b"), QColor("#313831"), QColor("#8db94b"), QColor("#2d18d3"), QColor("#c81bab"),
                                   QColor("#ea0b12")});
        slider->setGradientColorsPositions({0, 0.33, 0.56, 0.76, 0.89, 1});
    }
    bindSlider(*slider, p);
}

void VXLUTMappingEffectViewController::configureView() {
    // Starts from an empty map so that no parameter of the former effect stays reachable by its
    // identifier.
    parametersDictionary_.clear();
    // Parameters without an identifier are left out, and of two with the same identifier the later
    // one wins.
    if (const auto effect = viewModel() ? viewModel()->effect() : nullptr; effect && effect->parameters())
        for (const auto& p : *effect->parameters())
            if (p->identifier()) parametersDictionary_[*p->identifier()] = p;
    // An identifier the effect does not have looks up as null, which hides the slider for it.
    configureSlider(amountSlider_, parameter("Amount"));
    configureSlider(zoomSlider_, parameter("Zoom"));
    configureSlider(contrastSlider_, parameter("Contrast"));
    configureSlider(saturationSlider_, parameter("Saturation"));
    updateUI();
}

// Copies the model's state into the controls, never the other way. It runs after parameter changes
// and resets, and also before the view exists, hence the null checks on the sliders and the
// button.
void VXLUTMappingEffectViewController::updateUI() {
    const std::pair<VXVelmoraSliderView*, const char*> sliders[] = {
        {amountSlider_, "Amount"}, {zoomSlider_, "Zoom"}, {contrastSlider_, "Contrast"}, {saturationSlider_, "Saturation"}};
    for (const auto& [slider, id] : sliders)
        if (const auto p = parameter(id); slider && p) slider->setValue(p->value());
    if (!chooseLutButton_) return;
    std::string name;
    // The optional data, its dictionary and the name in it may each be missing; the title then
    // falls back to "Choose LUT".
    if (const auto texture = parameter("Texture"); texture && texture->optionalData() && texture->optionalData()->asDictionary())
        if (const ns::Value* v = ns::find(*texture->optionalData()->asDictionary(), VXParameterOptionalDataOrigFileNameKey))
            name = ns::path::lastPathComponent(v->stringValue());
    chooseLutButton_->setText(QString::fromStdString(name.empty() ? vxLocalized("Choose LUT") : name));
}

// After a reset no table counts as chosen. The path is cleared and the menu dropped, so the next
// one is built without a mark, and the title is read again from the Texture parameter.
void VXLUTMappingEffectViewController::effectViewModelEffectDidResetParams(VXEffectViewModel&) {
    if (zoomSlider_) zoomSlider_->setHideValueWhenDefault(true);
    selectedLutPath_.clear();
    chooseLutMenu_.reset();
    updateUI();
}

// The single route by which a table reaches the effect. With validateMenu true it is a real
// choice, with alerts, mark and recent list; with false it is a preview that changes the parameter
// and the title but leaves the lists and the open menu alone.
bool VXLUTMappingEffectViewController::selectLutWithPath(const std::string& path, bool validateMenu) {
    // The effect reads the file first: one it refuses leaves the table in use as it is, stays out
    // of the recent list and is named to the user with the effect's reason.
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (const std::string why = effect ? effect->tableFileFailure(path) : std::string(); !why.empty()) {
        // A preview that fails stays silent, since a modal alert would otherwise come up while the
        // pointer merely passes over an entry.
        if (validateMenu) {
            ns::Alert alert;
            alert.messageText = vxLocalized("The LUT file could not be used.");
            alert.informativeText = "\u201C" + ns::path::lastPathComponent(path) + "\u201D: " + why + ".";
            alert.buttons = {vxLocalized("OK")};
            alert.runModal();
        }
        return false;
    }
    const auto history = historyManager();
    const auto texture = parameter("Texture");
    std::optional<std::string> cached = history ? history->cachedPathForTextureWithPath(path) : std::nullopt;
    // A remembered copy may have been deleted since, so its file is checked as well; without a
    // usable copy the history is asked to make one.
    if (history && (!cached || !ns::FileManager::defaultManager().fileExistsAtPath(*cached)))
        cached = history->updateCacheTextureWithPath(path);
    // Both are required before anything is written: the stored copy, which also needs a history,
    // and the Texture parameter that is to name the table.
    if (!cached || !texture) {
        // Nothing changed: saying the choice was made would leave the user with a title the
        // picture does not show.
        if (validateMenu) {
            ns::Alert alert;
            alert.messageText = vxLocalized("The LUT file could not be used.");
            alert.informativeText = path;
            alert.buttons = {vxLocalized("OK")};
            alert.runModal();
        }
        return false;
    }
    const std::string name = baseName(path);
    // The parameter receives the path the user chose, not that of the copy, together with the name
    // without extension. updateUI reads that name back, so it shows the same title as the line
    // below.
    texture->setOptionalData(std::make_shared<const ns::Value>(ns::Dictionary{
                                 {VXParameterOptionalDataPathKey, path}, {VXParameterOptionalDataOrigFileNameKey, name}}),
                             VXParameterOptionalDataFileRecord);
    if (chooseLutButton_) chooseLutButton_->setText(QString::fromStdString(name));
    if (validateMenu) {
        // The three steps belong together: the path becomes the mark, the recent list changes
        // order, and the menu built from the old mark and indices is dropped.
        selectedLutPath_ = path;
        addRecentLutPath(path);
        chooseLutMenu_.reset();
    }
    return true;
}

void VXLUTMappingEffectViewController::onChooseLut() {
    if (!chooseLutButton_) return;
    // The button stays pushed while the menu is open; the menu's close callback releases it.
    chooseLutButton_->setPushed(true);
    chooseLutMenu()->popUpFromView(chooseLutButton_);
}

// Runs the open panel, starting in the folder of the last file loaded this way. A cancelled panel
// or a refused file leaves the stored folder as it was.
void VXLUTMappingEffectViewController::loadLutFileAction() {
    ns::OpenPanel panel;
    panel.allowedFileTypes = {"cube", "3dl", "look", "csp"};
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    ns::Dictionary properties = recentLutProperties();
    if (const ns::Value* folder = ns::find(properties, kLastFolderKey)) panel.directory = folder->stringValue();
    if (panel.runModal() != ns::ModalResponseOK || panel.paths.empty()) return;
    const std::string chosen = panel.paths.front();
    recentLutSelected_ = true;
    if (!selectLutWithPath(chosen)) return;
    // Read again because selectLutWithPath has just written the new recent list; saving the
    // earlier copy would take the chosen file out of it.
    properties = recentLutProperties();
    properties[kLastFolderKey] = ns::path::deletingLastPathComponent(chosen);
    setRecentLutProperties(properties);
}

void VXLUTMappingEffectViewController::downloadLutFilesAction() {
    const std::string link = downloadLink();
    if (!link.empty()) ns::Workspace::sharedWorkspace().openURL(link);
}

// The tag is an index into the recent list as it stood when the menu was built. The list is read
// anew here, and a tag outside it is ignored.
void VXLUTMappingEffectViewController::recentLutSelectedAction(int64_t tag) {
    const auto paths = recentLutPaths();
    if (tag < 0 || tag >= int64_t(paths.size())) return;
    recentLutSelected_ = true;
    selectLutWithPath(paths[std::size_t(tag)]);
}

void VXLUTMappingEffectViewController::recentLutHighlightedAction(int64_t tag) {
    const auto paths = recentLutPaths();
    // The false matters: recording a preview would reorder the recent list under the tags of the
    // open menu.
    if (tag >= 0 && tag < int64_t(paths.size())) selectLutWithPath(paths[std::size_t(tag)], false);
}

// Clears the flag because a built-in choice is also added to the recent files. The same path can
// then stand in both lists, and the flag tells which entry gets the mark.
void VXLUTMappingEffectViewController::bundleLutSelectedAction(int64_t tag) {
    const auto paths = bundleLutPaths();
    if (tag < 0 || tag >= int64_t(paths.size())) return;
    recentLutSelected_ = false;
    selectLutWithPath(paths[std::size_t(tag)]);
}

void VXLUTMappingEffectViewController::bundleLutHighlightedAction(int64_t tag) {
    const auto paths = bundleLutPaths();
    if (tag >= 0 && tag < int64_t(paths.size())) selectLutWithPath(paths[std::size_t(tag)], false);
}

// Returns the cached menu or builds a new one. The cache is dropped by a real choice, a parameter
// reset and a change of effect, so the entries and the mark are worked out anew after each of
// these.
const std::shared_ptr<VXASuperMenu>& VXLUTMappingEffectViewController::chooseLutMenu() {
    if (chooseLutMenu_) return chooseLutMenu_;
    auto menu = std::make_shared<VXASuperMenu>();
    // The settings and the item settings below are copies, so the changes made here do not reach
    // the shared application style.
    auto settings = std::make_shared<VXSuperMenuSettings>(*VXSuperMenuSettingsApplicationStyle::applicationStyle());
    settings->senderPosition = 2;
    settings->setArrowDirection(8);
    settings->setApplyOnMouseOver(true);
    auto itemSettings = std::make_shared<VXSuperMenuItemSettings>(*settings->menuItemSettings);
    itemSettings->setSeparatorLineWidth(2);
    itemSettings->setSeparatorHeight(12);
    itemSettings->setFont(QFont("DejaVu Sans", 13));
    settings->setMenuItemSettings(itemSettings);
    menu->setSettings(settings);

    // The controller owns the menu and the menu owns these callbacks; a strong pointer in them
    // would form a cycle and keep both alive. Each callback therefore locks the weak one and does
    // nothing once the panel is gone.
    std::weak_ptr<VXViewController> weakView = weak_from_this();
    const auto self = [weakView] { return std::static_pointer_cast<VXLUTMappingEffectViewController>(weakView.lock()); };
    const auto item = [&](const std::string& title, VXSuperMenuItem::Action action) {
        auto made = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(title), QString(), std::move(action));
        made->setSettings(itemSettings);
        menu->addItem(made);
        return made;
    };
    // The choice of a previewed entry registers its step on a pass of its own: the pass that
    // folded the previews back may still be folding any step into its own.
    const auto later = [](std::function<void()> choice) { ns::RunLoop::main().perform(std::move(choice), 0.0); };
    item(vxLocalized("Load Custom LUT File..."), [self](VXSuperMenuItem&) {
        if (auto me = self()) me->loadLutFileAction();
    });
    menu->addItem(VXSuperMenuItem::separatorItem());
    item(vxLocalized("Download New LUT Files..."), [self](VXSuperMenuItem&) {
        if (auto me = self()) me->downloadLutFilesAction();
    })->setEnabled(!downloadLink().empty());
    menu->addItem(VXSuperMenuItem::separatorItem());
    // One entry a file: its name, a preview while the pointer rests on it, its index as tag, and
    // the mark when it is the chosen table of its list.
    const auto entries = [&](const std::vector<std::string>& paths, bool recent) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            auto entry = item(baseName(paths[i]), [self, later, recent](VXSuperMenuItem& it) {
                // The tag is copied now because the entry itself may no longer exist when the
                // deferred call runs.
                later([self, recent, tag = it.tag()] {
                    auto me = self();
                    if (me && recent) me->recentLutSelectedAction(tag);
                    if (me && !recent) me->bundleLutSelectedAction(tag);
                });
            });
            entry->setHighlightAction([self, recent](VXSuperMenuItem& it) {
                auto me = self();
                if (me && recent) me->recentLutHighlightedAction(it.tag());
                if (me && !recent) me->bundleLutHighlightedAction(it.tag());
            });
            entry->setTag(int64_t(i));
            // Path and list must both match. After a built-in table is chosen its path also heads
            // the recent list, yet with recentLutSelected_ false just the built-in entry is
            // marked.
            entry->setState(recentLutSelected_ == recent && paths[i] == selectedLutPath_ ? 1 : 0);
        }
    };
    if (!recentLutPaths().empty()) {
        // A copy again, as the entries share itemSettings and would otherwise take on the header's
        // look.
        auto headerSettings = std::make_shared<VXSuperMenuItemSettings>(*itemSettings);
        headerSettings->setDisabledStateAlpha(1);
        headerSettings->setOffStateColor(QColor("#4b4b4b"));
        auto header = item(vxLocalized("RECENT LUTS"), nullptr);
        header->setSettings(headerSettings);
        header->setEnabled(false);
        // Pruned before the entries are made, so the tags are indices into the same list that the
        // actions read later.
        validateRecentLutPaths();
        entries(recentLutPaths(), true);
    }
    menu->addItem(VXSuperMenuItem::separatorItem());
    entries(bundleLutPaths(), false);
    // The previews of the open menu are temporary history: a choice keeps one step, closing
    // without one takes them back.
    menu->showCallback = [self] {
        // The mode starts as the menu is shown, so that previews made while it is open fall into
        // temporary history.
        auto me = self();
        if (auto history = me ? me->historyManager() : nullptr) history->startTemporaryHistoryMode();
    };
    menu->applyCallback = [self](VXSuperMenuItem&) {
        auto me = self();
        if (auto history = me ? me->historyManager() : nullptr) history->applyTemporaryAndRemoveSameLogicSteps(true);
    };
    menu->closeCallback = [self] {
        auto me = self();
        if (!me) return;
        // Runs on closing whether or not an entry was chosen, and needs the history separately
        // from the button, which is released even when there is none.
        if (auto history = me->historyManager()) history->cancelTemporaryHistory();
        if (me->chooseLutButton_) me->chooseLutButton_->setPushed(false);
    };
    chooseLutMenu_ = std::move(menu);
    return chooseLutMenu_;
}

VX_REGISTER_CLASS(VXLUTMappingEffectViewController)
