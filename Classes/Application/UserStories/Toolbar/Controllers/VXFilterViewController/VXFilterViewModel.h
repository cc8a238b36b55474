/*
 * Declares the state object behind a filter row and the interface through which the row hears of
 * changes. The view model sits between the filter model, the header and body view models, which it
 * observes, and its own observers, which it calls through tell. Construction goes through make so
 * that a shared_ptr exists before the object registers itself anywhere.
 */
#pragma once

#include <memory>
#include <string>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderViewModel.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewModel.h"
#include "Classes/Common/VXVelAbstractViewController.h"

class VXFilterViewModel;

// What a filter row hears from its view model, besides viewModelDidChange.
class VXFilterViewModelObserving : public virtual VXModelObserver {
public:
    // The empty bodies let an observer override only the calls it cares about.
    virtual void filterViewModelDidChangeExpandedStatus(VXFilterViewModel&) {}
    virtual void filterViewModelUpdateBorder(VXFilterViewModel&) {}
    virtual void filterViewModelShowMenuOnHeader(VXFilterViewModel&) {}
    virtual void filterViewModelShowMenuOnTool(VXFilterViewModel&) {}
};

// The state of one filter row as a whole: expanded or collapsed (remembered per layer
// identifier), the highlight border, and the header's and body's requests passed on. Made by
// `make`, as it observes its three models.
class VXFilterViewModel : public VXVelAbstractViewModel,
                          public VXFilterModelObservingProtocol,
                          public VXAbstractModelObservingProtocol,
                          public VXAdjustListHeaderViewModelObserving,
                          public VXAdjustViewModelObserving,
                          public std::enable_shared_from_this<VXFilterViewModel> {
public:
    static constexpr const char* kBorderImageExpanded = "img_filter_back_top_on";
    static constexpr const char* kBorderImageCollapsed = "img_filter_back_top_closed_on";

    static std::shared_ptr<VXFilterViewModel> make(const std::shared_ptr<VXAdjustListHeaderViewModel>& header,
                                                   const std::shared_ptr<VXAdjustViewModel>& tool);
    ~VXFilterViewModel() override;

    bool expanded() const { return expanded_; }
    // A different value is remembered for the layer and announced.
    void setExpanded(bool expanded);
    // Sets the state here and in the header view model together; use it where the header must
    // follow, as setExpanded alone leaves it unchanged.
    void updateExpanded(bool expanded);
    bool borderHidden() const { return borderHidden_; }
    const std::string& borderImage() const { return borderImage_; }
    const std::shared_ptr<VXFilterModel>& model() const { return model_; }
    // Changes the filter of this object only. The header and body view models have their own
    // setModel, which the builder calls with the same filter. Null detaches from the current one.
    void setModel(const std::shared_ptr<VXFilterModel>& model);
    const std::shared_ptr<VXAdjustViewModel>& toolViewModel() const { return toolViewModel_; }
    const std::shared_ptr<VXAdjustListHeaderViewModel>& headerViewModel() const { return headerViewModel_; }
    // A filter without a layer counts as invalid, and the row's view is hidden for it.
    bool isValid() const { return model_ && model_->layer(); }
    std::string storedExpansionIdentifier() const;

    // Takes the remembered state for the current layer, so call it after the model or its layer
    // changes; setModel does not do so itself.
    void validateExpansion();
    void validateBorder();
    void validateMouseOver(bool over);

    // Filter model.
    void filterModelCollapseAllFilters(VXFilterModel&) override;
    void filterModelExpandAllFilters(VXFilterModel&) override;
    void filterModelUpdateBorder(VXFilterModel&) override { validateBorder(); }
    void handleChangesWith(VXAbstractModel& model) override;
    // Header and body.
    void filterHeaderViewModelExpand(VXAdjustListHeaderViewModel&) override;
    void filterHeaderViewModelShowMenu(VXAdjustListHeaderViewModel&) override;
    void adjustViewModelNeedsShowMenu(VXAdjustViewModel&) override;

private:
    VXFilterViewModel() = default;
    // Calls one method of VXFilterViewModelObserving on each observer that implements it. Others
    // fail the cast and are passed over, since the observer list is not limited to this interface.
    // The call through the member pointer is virtual, so an override runs.
    template <class M>
    void tell(M method) {
        for (const auto& o : observers())
            if (auto typed = std::dynamic_pointer_cast<VXFilterViewModelObserving>(o)) ((*typed).*method)(*this);
    }
    std::shared_ptr<VXModelObserver> self();

    // Starts expanded, so the first validateExpansion announces a change only when the row turns
    // out to be collapsed.
    bool expanded_ = true;
    // Stays hidden until validateBorder finds the filter's control activated.
    bool borderHidden_ = true;
    std::shared_ptr<VXFilterModel> model_;
    // Must agree with expanded_; setExpanded and validateBorder both derive it from that flag.
    std::string borderImage_ = kBorderImageExpanded;
    std::shared_ptr<VXAdjustViewModel> toolViewModel_;
    std::shared_ptr<VXAdjustListHeaderViewModel> headerViewModel_;
};
