#pragma once

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXSegmentModeEffectViewController.h"

// A tool-mode panel that shows the effect's generic rows with the operation button in a row
// under them: the body is exactly the rows plus that row's height, the outline exactly the rows.
class VXOutlineOperationEffectViewController : public VXSegmentModeEffectViewController {
public:
    QSizeF preferredContentSize() const override;
    void configureOutlineView() override;

protected:
    // The button's title and the height of its row (with the space above it).
    VXOutlineOperationEffectViewController(const char* objectName, const char* buttonTitle, double rowHeight, double rowTopSpace)
        : objectName_(objectName), buttonTitle_(buttonTitle), rowHeight_(rowHeight), rowTopSpace_(rowTopSpace) {}
    bool showsGenericRows() const override { return true; }
    void loadView() override;

private:
    const char* objectName_;
    const char* buttonTitle_;
    double rowHeight_, rowTopSpace_;
};
