/*
 * Combines the Option key and the two slider-drag flags into one overlay number and announces it
 * when it changes. Each flag setter stores its flag and calls refreshOverlayPixelsState, which
 * derives the number and hands it to setOverlayPixelsType. Equality checks at both stages keep
 * repeated input quiet.
 */
#include "Classes/Service/Services/VXOverlayPixelsManager.h"

#include "Classes/Service/Services/VXKeyboardListener.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

VXOverlayPixelsManager::VXOverlayPixelsManager() {
    optionObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXOptionKeyDidChangeStateNotification, vxIdentity(&VXKeyboardListener::sharedInstance()),
        [this](const ns::Notification& n) {
            // A notification without the key counts as Option released.
            const ns::Value* v = ns::find(n.userInfo, VXOptionKeyDidChangeStateKey);
            setOptionKeyPressed(v && v->boolValue());
        });
}

void VXOverlayPixelsManager::setOptionKeyPressed(bool v) {
    if (v == optionKeyPressed_) return;
    optionKeyPressed_ = v;
    refreshOverlayPixelsState();
}

void VXOverlayPixelsManager::setBlackOverlaySliderIsDragging(bool v) {
    if (v == blackDragging_) return;
    blackDragging_ = v;
    refreshOverlayPixelsState();
}

void VXOverlayPixelsManager::setWhiteOverlaySliderIsDragging(bool v) {
    if (v == whiteDragging_) return;
    whiteDragging_ = v;
    refreshOverlayPixelsState();
}

void VXOverlayPixelsManager::refreshOverlayPixelsState() {
    uint64_t type = 0;
    // Black wins if both drags are flagged. Releasing Option during a black drag takes the type
    // from 1 to 0.
    if (optionKeyPressed_ && blackDragging_)
        type = 1;
    else if (optionKeyPressed_ && whiteDragging_)
        type = 2;
    setOverlayPixelsType(type);
}

void VXOverlayPixelsManager::setOverlayPixelsType(uint64_t type) {
    if (type == type_) return;
    // Stored before posting, so an observer that asks the manager finds the new type.
    type_ = type;
    ns::MainQueue::postNotification(VXOverlayPixelsTypeDidChangeNotification, vxIdentity(this),
                                                {{VXOverlayPixelsTypeDidChangeToTypeKey, type}});
}
