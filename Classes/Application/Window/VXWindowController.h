#pragma once

#include <QPointer>
#include <memory>

#include "Platform/AppKit/Qt/Document.h"
#include "Platform/VXClasses/VXObject.h"

class VXStartView;

// The controller of the one main window that shows every document; until a document is open the
// window holds the start view. Its window keeps its frame through a params syncer.
class VXWindowController : public ns::WindowController, public virtual VXObject {
public:
    VXWindowController();

    VXStartView* startView() const { return startView_; }

    // The window's minimum size; it opens at 1.2 times it the first time.
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 533;

protected:
    void loadWindow() override;

private:
    QPointer<VXStartView> startView_;
    // The start screen's controller (from the injector), kept while its view is shown.
    std::shared_ptr<VXObject> startScreen_;
};
