#pragma once

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXAdjustListViewController.h"

// This product's filter list: no workspace row, no dragging or selecting of filters, and an
// image layer's develop filter left out (the develop tools show it).
class VXCorAdjustListViewController : public VXAdjustListViewController {
public:
    VXCorAdjustListViewController() : VXAdjustListViewController("VXAdjustListViewController") {}
    Layers filtersArray() const override;
    bool workspacesExist() const override { return false; }
    bool itemDraggingEnabled() const override { return false; }
    void reconfigureOutlineView() override;
    void outlineViewDidSelectItemAtIndex(VXSOutlineView&, std::size_t) override {}
    // Whether the rows were laid out once at full height in this run.
    static bool rowsPrelaidOut();
};
