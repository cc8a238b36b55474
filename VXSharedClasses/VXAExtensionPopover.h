#pragma once

#include <QWidget>
#include <memory>

class VXASuperPopoverController;

// A platform popover (a popup window) that shows a popover controller's content in the
// extension; it tells its controller when it has closed.
class VXAExtensionPopover : public QWidget {
public:
    // Held by shared pointers; the last one lets the window go once its event handling is over.
    static std::shared_ptr<VXAExtensionPopover> make();
    const std::shared_ptr<VXASuperPopoverController>& parent() const { return parent_; }
    void setParent(std::shared_ptr<VXASuperPopoverController> parent) { parent_ = std::move(parent); }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    VXAExtensionPopover();
    std::shared_ptr<VXASuperPopoverController> parent_;
};
