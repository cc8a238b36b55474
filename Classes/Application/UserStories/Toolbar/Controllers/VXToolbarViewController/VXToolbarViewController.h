#pragma once

#include <memory>

#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXContainer.h"

// The panel column at the right of the editing window. For now it holds the filter list of the
// active layer, fitted; the histogram, the image information, the layers panel and the toolbar's
// own buttons come with the panel column's issue.
class VXToolbarViewController : public VXViewController {
public:
    VXToolbarViewController() : VXViewController("VXToolbarViewController") {}
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    const std::shared_ptr<VXObject>& adjustList() const { return adjustList_; }

protected:
    void loadView() override;

private:
    std::shared_ptr<VXObject> adjustList_;
    QPointer<VXContainer> listContainer_;
};
