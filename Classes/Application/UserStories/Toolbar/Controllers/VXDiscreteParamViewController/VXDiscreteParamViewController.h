#pragma once

#include <memory>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"

class QLabel;
class VXButton;
class VXASuperMenu;
class VXSuperMenuItem;

// The pop-up of a parameter with discrete values: entry i stands for the value 10 · i, and the
// entry shown is the value divided by 10, rounded half away from zero. The hidden condition does
// not grey it out.
class VXDiscreteParamViewController : public VXParamViewController {
public:
    VXDiscreteParamViewController();

    VXButton* popUp() const { return popUp_; }
    QLabel* titleField() const { return titleField_; }
    // Built on first use from the discrete values of that moment.
    const std::shared_ptr<VXASuperMenu>& collectionMenu();

    void onChangePopUp(VXButton* sender);
    void onCollectionButton(VXButton* sender);
    void collectionSelected(VXSuperMenuItem& item);
    // The entry at the index is marked and titles the pop-up; an index past the entries marks
    // none and leaves the title.
    void validateCollectionMenuWithIndex(int64_t index);
    // round(value / 10).
    int64_t shownIndex() const;

    void parameterValueDidChange(const ns::Notification&) override { validateCollectionMenuWithIndex(shownIndex()); }
    void parameterDidChange() override { validateCollectionMenuWithIndex(shownIndex()); }
    QSizeF preferredContentSize() const override { return {0, 19}; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXButton* popUp_ = nullptr;
    QLabel* titleField_ = nullptr;
    std::shared_ptr<VXASuperMenu> collectionMenu_;
};
