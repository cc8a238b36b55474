#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes/Application/UserStories/Toolbar/Models/VXFilterModel.h"
#include "Platform/VXServices/Qt/VXAbstractViewController.h"

class VXAdjustViewModel;

// What a filter's body hears from its view model, besides viewModelDidChange.
class VXAdjustViewModelObserving : public virtual VXModelObserver {
public:
    virtual void adjustViewModelDidChangeHighlightedStatus(VXAdjustViewModel&) {}
    virtual void adjustViewModelNeedsShowMenu(VXAdjustViewModel&) {}
    virtual void adjustViewModelHasChanges(VXAdjustViewModel&) {}
    virtual void adjustViewModelNeedsReload(VXAdjustViewModel&) {}
};

// The state of one filter's body: which of its reset and delete buttons show, whether its blend
// mode shows and under which name; and the body's reset, delete and menu actions. Made with
// make_shared, as it observes its filter model.
class VXAdjustViewModel : public VXAbstractViewModel,
                          public VXFilterModelObservingProtocol,
                          public VXAbstractModelObservingProtocol,
                          public std::enable_shared_from_this<VXAdjustViewModel> {
public:
    const std::shared_ptr<VXFilterModel>& model() const { return model_; }
    void setModel(const std::shared_ptr<VXFilterModel>& model);

    bool mouseOver() const { return mouseOver_; }
    void setMouseOver(bool over);
    bool resetButtonHidden() const { return resetButtonHidden_; }
    bool removeButtonHidden() const { return removeButtonHidden_; }
    bool enabled() const { return model_ && model_->layerEnabled(); }
    bool borderHidden() const { return borderHidden_; }
    bool showBlendMode() const { return showBlendMode_; }
    const std::optional<std::string>& blendName() const { return blendName_; }

    void removeFilterAction();
    void resetFilterAction();
    void showMenuAction();

    void validateHighlight();
    void updateBlendMode();
    void notifyAboutEnabledState();

    // From the filter model.
    void handleChangesWith(VXAbstractModel& model) override;
    void filterModelEffectListDidChange(VXFilterModel&) override;
    void filterModelDidChangeEnableState(VXFilterModel&) override { notifyAboutEnabledState(); }
    void filterModelDidChangeEffect(VXFilterModel&) override;

private:
    template <class M>
    void tell(M method) {
        for (const auto& o : observers())
            if (auto typed = std::dynamic_pointer_cast<VXAdjustViewModelObserving>(o)) ((*typed).*method)(*this);
    }

    bool mouseOver_ = false;
    bool resetButtonHidden_ = false;
    bool removeButtonHidden_ = false;
    bool borderHidden_ = false;
    bool showBlendMode_ = false;
    std::shared_ptr<VXFilterModel> model_;
    std::optional<std::string> blendName_;
};
