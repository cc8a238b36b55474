#pragma once

#include <memory>
#include <vector>

class QWidget;
class VXASuperMenu;
class VXFilterMenuController;
class VXFilterModel;
class VXSuperMenuItem;

class VXFilterMenuStateHandler {
public:
    virtual ~VXFilterMenuStateHandler() = default;
    virtual void filterMenuDidClose(VXFilterMenuController& controller) = 0;
};

// The pop-up menu of one filter of the filter list: reset, delete, its blend mode (pointing at a
// mode previews it), its mask commands and a duplicate, each enabled as the filter allows. A
// request while the menu is open is ignored. Main thread only.
class VXFilterMenuController : public std::enable_shared_from_this<VXFilterMenuController> {
public:
    static constexpr int64_t kMaskTag = 300;
    static constexpr int64_t kDuplicateTag = 200;

    static std::shared_ptr<VXFilterMenuController> initWithModel(std::shared_ptr<VXFilterModel> model);

    bool menuShown() const { return menuShown_; }
    std::weak_ptr<VXFilterMenuStateHandler> stateHandler;
    const std::shared_ptr<VXFilterModel>& model() const { return model_; }

    void showMenuOn(QWidget* view);
    // A new list each time; items point back at this controller without owning it.
    std::vector<std::shared_ptr<VXSuperMenuItem>> menuItems();
    bool validateMenuItem(const VXSuperMenuItem& item) const;
    const std::shared_ptr<VXASuperMenu>& shownMenu() const { return menu_; }

    void resetFilter();
    void deleteFilter();
    void duplicate();
    void menuItemBlendHighlighted(VXSuperMenuItem& item);
    void menuItemBlendPressed(VXSuperMenuItem& item);

private:
    bool menuShown_ = false;
    std::shared_ptr<VXFilterModel> model_;
    std::shared_ptr<VXASuperMenu> menu_;
};
