#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/Common/VXHistoryPopoverMainModelProtocol.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXShareMainModelProtocol.h"
#include "Classes/Common/VXTopbarMainModelProtocol.h"
#include "Classes/Common/VXTouchBarMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/VXServices/VXShareManager.h"
#include "Platform/tests/support/RecordingShareRunner.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace topbartest {

// A history with a fixed number of levels.
struct Levels : VXHistoryManager {
    // A plain field that announces nothing: after changing it a test has to tell the bar itself.
    uint64_t levels = 1;
    bool undoable = false;
    uint64_t levelsOfHistory() const override { return levels; }
    bool canUndo() const override { return undoable; }
};

// Records the marks and identifiers it is asked to run; runs nothing.
struct RecordingReaction : VXUIReactionProtocol {
    std::vector<std::string> log;
    bool reactionMark(int64_t mark) override {
        log.push_back("mark " + std::to_string(mark));
        return true;
    }
    // A missing identifier is logged as "id -", so it can be told from an empty one.
    bool reactionIdentifier(const std::optional<std::string>& identifier, const ns::Value&) override {
        log.push_back("id " + identifier.value_or("-"));
        return true;
    }
};

// Answers from the rules of the current mode, as the document's validator starts out.
struct RulesValidator : VXUIValidatorProtocol {
    // Borrowed, and null until Document's constructor sets it. The calls that take no mode read
    // the current one through it, while those given a mode go straight to the rules.
    VXAppStateService* state = nullptr;
    VXUserInterfaceService& rules() { return VXUserInterfaceService::sharedInstance(); }
    bool hiddenMark(int64_t m) override { return rules().hidden(m, state->currentMode()); }
    bool hiddenMark(int64_t m, uint64_t mode) override { return rules().hidden(m, mode); }
    bool enabledMark(int64_t m) override { return rules().enabled(m, state->currentMode()); }
    bool enabledMark(int64_t m, const ns::Value&) override { return enabledMark(m); }
    bool enabledMark(int64_t m, uint64_t mode, const ns::Value&) override { return rules().enabled(m, mode); }
    // From here on the answers are fixed: no mark changes the mode, and no mark has a title or key
    // of its own.
    bool changeModeMark(int64_t) override { return false; }
    bool changeModeMark(int64_t, uint64_t) override { return false; }
    std::optional<std::string> titleMark(int64_t) override { return std::nullopt; }
    std::optional<std::string> titleMarkForMode(int64_t, uint64_t) override { return std::nullopt; }
    std::optional<std::string> titleMarkWithObject(int64_t, const ns::Value&) override { return std::nullopt; }
    std::optional<std::string> keyEquivalentMark(int64_t) override { return std::nullopt; }
    std::optional<std::string> keyEquivalentMark(int64_t, uint64_t) override { return std::nullopt; }
};

// A document as the top bar, its menus and the share model see it.
struct Document : ns::Document,
                  VXMainModelProtocol,
                  VXTopbarMainModelProtocol,
                  VXHistoryPopoverMainModelProtocol,
                  VXShareMainModelProtocol,
                  VXTouchBarMainModelProtocol {
    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::shared_ptr<RulesValidator> rulesValidator = std::make_shared<RulesValidator>();
    std::shared_ptr<RecordingReaction> react = std::make_shared<RecordingReaction>();
    std::shared_ptr<Levels> history = std::make_shared<Levels>();
    std::string path = "/photos/Lake.tif";
    std::optional<imageio::Dictionary> properties;
    // What the export render gives; the sizes and depths it was asked for.
    imageio::ImageRef rendered;
    // Each pair is the colour space followed by the depth; the requested size is not kept.
    std::vector<std::pair<int64_t, uint64_t>> renders;
    int exports = 0;

    // The validator gets a bare pointer to the state this document holds, so it must not be used
    // after that state has gone.
    Document() { rulesValidator->state = state.get(); }
    std::shared_ptr<VXAppStateService> appState() override { return state; }
    std::shared_ptr<VXUIValidatorProtocol> validator() override { return rulesValidator; }
    std::shared_ptr<VXUIReactionProtocol> reaction() override { return react; }
    VXHistoryManagerProtocol* currentHistoryManager() override { return history.get(); }
    std::string originalImagePath() const override { return path; }
    std::string displayName() const override { return "Lake.tif"; }
    const std::optional<imageio::Dictionary>& imageProperties() override { return properties; }
    // Logs the request and then calls completion before returning, so a test sees the result
    // without running the loop. Completion gets whatever rendered holds at that moment, a default
    // reference unless a test set one.
    void generateImageForExport(std::function<void(imageio::ImageRef)> completion, ns::Size, int64_t colorSpace,
                                uint64_t depth) override {
        renders.push_back({colorSpace, depth});
        completion(rendered);
    }
    ns::Size exportImageSize() override { return {64, 48}; }
    std::string cachedOriginalImagePath() override { return path; }
    void exportToImage() override { ++exports; }
    QWidget* window = nullptr;
    QWidget* exportWindow() override { return window; }
};

// The document controller with its open panel and batch window recorded.
struct Controller : VXCorDocumentController {
    // Has to be set before either override below runs, since both write through it unchecked.
    std::vector<std::string>* log = nullptr;
    std::shared_ptr<VXMainModelProtocol> current;
    void openDocument(const void*) override { log->push_back("open panel"); }
    void showBatchProcessing() override { log->push_back("batch"); }
    std::shared_ptr<VXMainModelProtocol> currentMainModel() const override { return current; }
};

// Stand-ins for the File menu's own items around the separator the share items follow: one
// before it, Export after it and one after Export.
enum : int64_t { kFileItemBeforeTag = 201, kExportItemTag = 209, kFileItemAfterTag = 212 };

// A main menu with a File menu whose separator the share items follow.
inline std::shared_ptr<ns::Menu> makeMainMenu() {
    auto main = std::make_shared<ns::Menu>("Main");
    auto file = std::make_shared<ns::MenuItem>("File", "", "");
    file->setTag(VXMenuTagFile);
    auto menu = std::make_shared<ns::Menu>("File");
    // Order matters: the anchor stands second, with one item before it and two after, so a test
    // can see where the share items land. Tags serve as the items' identity, and the anchor here
    // is an ordinary titled item.
    for (int64_t tag : {int64_t(kFileItemBeforeTag), int64_t(VXMenuTagShareAnchor), int64_t(kExportItemTag),
                        int64_t(kFileItemAfterTag)}) {
        auto item = std::make_shared<ns::MenuItem>("item " + std::to_string(tag), "", "");
        item->setTag(tag);
        menu->addItem(item);
    }
    file->setSubmenu(menu);
    main->addItem(file);
    return main;
}

// Flattens the menu to its tags, one level deep, in menu order.
inline std::vector<int64_t> tags(const ns::Menu& menu) {
    std::vector<int64_t> out;
    for (const auto& i : menu.items()) out.push_back(i->tag());
    return out;
}

}  // namespace topbartest
