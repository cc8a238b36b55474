#include "Classes/Application/Document/VXDocumentViews.h"

#include "Classes/Common/NSObject+ProperClass.h"

namespace {

std::weak_ptr<VXDocumentViews>& handedOver() {
    static std::weak_ptr<VXDocumentViews> views;
    return views;
}

}  // namespace

void VXDocumentViews::setShared(const std::weak_ptr<VXDocumentViews>& views) { handedOver() = views; }

VXDocumentViews& VXDocumentViews::shared() {
    if (auto views = handedOver().lock()) return *views;
    // Made once and never destroyed: at exit no controller's clean-up may run after the run loop
    // it unhooks from is gone.
    static const std::shared_ptr<VXDocumentViews>* const windowless = [] {
        auto made = VXProperClass::newInstanceAs<VXDocumentViews>("VXWindowController");
        return made ? new std::shared_ptr<VXDocumentViews>(std::move(made)) : nullptr;
    }();
    static VXDocumentViews nothing;
    return windowless ? **windowless : nothing;
}
