/*
 * A document for shortcut tests that poses a situation through public flags and records what is
 * asked of it. The app state and the history are real objects, and the reaction reads the same app
 * state to judge a mark by the current mode. Calls with an amount or a direction are logged in
 * order, while the others bump a counter or set a flag that the matching getter returns.
 */
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Common/VXKeyEventMainModelProtocol.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/Qt/Document.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

// A document as the keyboard shortcuts see it: a real app state and history, a recording
// reaction, and flags and counters for the rest.
// Runs the marks it knows; swallows the marks the rules disable, as the document's reaction does.
struct RecordingReaction : VXUIReactionProtocol {
    // Not owned. FakeDocument's constructor points it at its own state, so a test that replaces
    // `state` must set this again before sending marks.
    VXAppStateService* appState = nullptr;
    // Marks outside this set are reported as unhandled; a test can insert more.
    std::set<VXUIMark> commands{VXUIIdSelectBrush, VXUIIdEnterReaction, VXUIIdEscReaction};
    std::vector<VXUIMark> ran;
    // The result says whether the mark was handled, not whether it ran. An unknown mark gives
    // false, a known but disabled one gives true with `ran` unchanged, and a known enabled one
    // gives true and is appended to `ran`.
    bool reactionMark(int64_t mark) override {
        if (mark == VXUIMarkNotFound || !commands.count(mark)) return false;
        if (!VXUserInterfaceService::sharedInstance().enabled(mark, appState->currentMode())) return true;
        ran.push_back(mark);
        return true;
    }
};

struct FakeDocument : ns::Document, VXKeyEventMainModelProtocol, VXMainModelProtocol {
    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::shared_ptr<RecordingReaction> react = std::make_shared<RecordingReaction>();
    std::shared_ptr<VXHistoryManager> history = VXHistoryManager::create();
    // The defaults describe the ordinary case: an editable layer in a key window, with no text
    // view focused, no progress and no sheet. A test flips just the flag it is about. The flags
    // are independent, so clearing `window` leaves `key` true.
    bool window = true, key = true, textView = false, progress = false, sheet = false, editable = true;
    bool info = false, fullScreen = false, mask = false;
    int clipping = 0, inverted = 0, batch = 0;
    std::vector<int> rotations;
    // Each entry names the setting and keeps the step as passed, sign included: a brush radius
    // step of -1 is logged as {"brushRadius", -1}.
    std::vector<std::pair<std::string, double>> steps;

    // Member initializers run before this body, so both objects already exist here.
    FakeDocument() { react->appState = state.get(); }
    std::shared_ptr<VXAppStateService> appState() override { return state; }
    std::shared_ptr<VXUIReactionProtocol> reaction() override { return react; }
    // The document keeps ownership; the pointer is good only while `history` holds the same
    // object.
    VXHistoryManagerProtocol* currentHistoryManager() override { return history.get(); }
    bool hasCurrentWindow() override { return window; }
    bool isCurrentWindowKey() override { return key; }
    bool isFirstResponderTextView() override { return textView; }
    bool isProgressActiveOnCurrentWindow() override { return progress; }
    bool mainWindowHasSheet() override { return sheet; }
    bool canEditActiveLayer() override { return editable; }
    void rotateFlip(int d) override { rotations.push_back(d); }
    // Only counts: no mask is altered, so inverting twice reads 2 rather than returning to the
    // start.
    void invertEditedLayerMask() override { ++inverted; }
    bool isImageInfoAvailable() override { return info; }
    void setImageInfoAvailable(bool v) override { info = v; }
    void toggleClippedPixels() override { ++clipping; }
    bool isImageFullScreen() override { return fullScreen; }
    void setImageFullScreen(bool v) override { fullScreen = v; }
    bool showMask() override { return mask; }
    void setShowMask(bool v) override { mask = v; }
    void brushChangeSoftnessWithStep(double s) override { steps.push_back({"brushSoftness", s}); }
    void brushChangeBrushRadiusWithStep(double s) override { steps.push_back({"brushRadius", s}); }
    void cloneChangeCloneSoftnessWithStep(double s) override { steps.push_back({"cloneSoftness", s}); }
    void cloneChangeCloneBrushRadiusWithStep(double s) override { steps.push_back({"cloneRadius", s}); }
    void eraseChangeEraseBrushRadiusWithStep(double s) override { steps.push_back({"eraseRadius", s}); }
    void dodgeBurnChangeStrengthWithStep(double s) override { steps.push_back({"dodgeStrength", s}); }
    void dodgeBurnChangeBrushRadiusWithStep(double s) override { steps.push_back({"dodgeRadius", s}); }
    void showBatchProcessing() override { ++batch; }
};

