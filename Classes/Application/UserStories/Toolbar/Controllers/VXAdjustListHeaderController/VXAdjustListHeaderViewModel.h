/*
 * Declares the view model of a filter's header row and the extra callbacks a row can receive from
 * it. Plain state changes travel through the inherited viewModelDidChange, while requests for a
 * menu, an expand or a mask redraw use the typed observer methods. Some getters return cached
 * flags that are refreshed when the model reports a change; others ask the model at the time of
 * the call.
 */
#pragma once

#include <memory>
#include <string>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterMenuController/VXFilterMenuController.h"
#include "Classes/Application/UserStories/Toolbar/Models/VXFilterModel.h"
#include "Platform/VXServices/Qt/VXAbstractViewController.h"

class VXAdjustListHeaderViewModel;

// What a filter's header row hears from its view model, besides viewModelDidChange.
class VXAdjustListHeaderViewModelObserving : public virtual VXModelObserver {
public:
    // The callbacks have empty bodies, so an observer overrides only those it handles.
    virtual void filterHeaderViewModelShowMenu(VXAdjustListHeaderViewModel&) {}
    virtual void filterHeaderViewModelExpand(VXAdjustListHeaderViewModel&) {}
    virtual void filterHeaderViewModelShowBrushMenu(VXAdjustListHeaderViewModel&) {}
    virtual void filterHeaderViewModelHasChanges(VXAdjustListHeaderViewModel&) {}
    virtual void filterHeaderViewModelMaskScheduleUpdate(VXAdjustListHeaderViewModel&) {}
};

// The display flags of a filter's header row from its filter model, and the row's clicks turned
// into the model's commands. Made with make_shared, as it observes its filter model.
class VXAdjustListHeaderViewModel : public VXAbstractViewModel,
                                    public VXFilterModelObservingProtocol,
                                    public VXAbstractModelObservingProtocol,
                                    public VXFilterMenuStateHandler,
                                    public std::enable_shared_from_this<VXAdjustListHeaderViewModel> {
public:
    const std::shared_ptr<VXFilterModel>& model() const { return model_; }
    void setModel(const std::shared_ptr<VXFilterModel>& model);

    bool mouseOver() const { return mouseOver_; }
    void setMouseOver(bool over);
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // Read from the model on each call, as is layerEnabled(), so neither can go stale; without a
    // model both are false.
    bool hasChanges() const { return model_ && model_->hasChanges(); }
    bool layerEnabled() const { return model_ && model_->layerEnabled(); }
    // Cached by handleChangesWith(): false for a develop filter, and also false until the model
    // first reports a change.
    bool passesTouchesThrough() const { return passesTouchesThrough_; }
    // While true the row hides its brush button.
    bool canEnterBrushMode() const { return canEnterBrushMode_; }
    bool inBrushMode() const { return inBrushMode_; }
    bool enableButtonHidden() const { return enableButtonHidden_; }
    bool showingMask() const { return showingMask_; }
    bool nameButtonPushed() const { return nameButtonPushed_; }
    bool lockHidden() const { return lockHidden_; }
    const std::string& filterName() const { return filterName_; }

    void showMenuAction();
    void swithExpandStateAction();
    void switchEnableStateAction();
    void resetFilterAction();
    void removeFilterAction();
    void duplicateFilterAction();
    void clickOnBrushMenuAction();
    void viewDidLoad();
    // The filter's menu closed.
    void filterMenuDidClose();
    // The menu controller's callback; which menu closed doesn't matter, so it joins the plain
    // overload.
    void filterMenuDidClose(VXFilterMenuController&) override { filterMenuDidClose(); }

    // Recomputes the brush and enable button flags and notifies by itself.
    void validateHighlight();
    // Only sets the flag. A caller must follow it with notifyAboutChanges() for the row to redraw.
    void updateMask();

    // From the filter model.
    void handleChangesWith(VXAbstractModel& model) override;
    void filterModelNameDidChange(VXFilterModel&) override;
    // Whether the layer is enabled decides if the brush button may show, so the highlight flags
    // are worked out again.
    void filterModelDidChangeEnableState(VXFilterModel&) override { validateHighlight(); }
    void filterModelDidChangeEffect(VXFilterModel&) override;
    void filterModelMaskNeedsUpdate(VXFilterModel&) override;
    void filterModelNeedsUpdateMaskVisibility(VXFilterModel&) override;
    void filterModelMaskNeedsScheduleUpdate(VXFilterModel&) override;

private:
    // Calls one typed callback on the observers that implement the row's interface. The base list
    // may hold other kinds of observer; the cast gives null for those and they are skipped.
    template <class M>
    void tell(M method) {
        for (const auto& o : observers())
            if (auto typed = std::dynamic_pointer_cast<VXAdjustListHeaderViewModelObserving>(o)) ((*typed).*method)(*this);
    }

    // Input from the row, not from the model; it survives a change of model.
    bool mouseOver_ = false;
    bool expanded_ = false;
    bool passesTouchesThrough_ = false;
    bool canEnterBrushMode_ = false;
    bool inBrushMode_ = false;
    bool enableButtonHidden_ = false;
    bool showingMask_ = false;
    // True from showMenuAction() until the filter's menu closes.
    bool nameButtonPushed_ = false;
    bool lockHidden_ = false;
    std::shared_ptr<VXFilterModel> model_;
    std::string filterName_;
};
