#pragma once

#include <functional>
#include <memory>

#include "Classes/Common/VXContentProtocol.h"
#include "VXSharedClasses/VXASuperMenu.h"

class QWidget;

// A menu the top bar pops up under one of its buttons, for the document it was made for. Main
// thread.
class VXTopbarSelectionMenu : public VXASuperMenu, public VXContentProtocol {
public:
    // Shows the popover under the anchor, from its left edge, the arrow at the anchor's middle.
    void show(QWidget* anchor) { showWithEvent(anchor, nullptr); }
    virtual void showWithEvent(QWidget* anchor, const void* event);
    // The popover's close handler; the super menu's own close callback runs after it.
    std::function<void()> closeCallback;

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { mainModel_ = model; }

protected:
    // In the top bar's style, for the document, with the items built.
    void configureWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    virtual void build() = 0;

private:
    std::weak_ptr<VXMainModelProtocol> mainModel_;
};
