#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Common/VXUIReactionProtocol.h"
#include "Platform/VXServices/Qt/VXAbstractViewController.h"

class QObject;

// The view model of the touch bar's and the filter panels' controllers: it hands marks to the
// document's reaction object.
class VXVelAbstractViewModel : public VXAbstractViewModel {
public:
    std::weak_ptr<VXUIReactionProtocol> reaction;
    std::weak_ptr<VXUIValidatorProtocol> validation;

    void reactionWithMark(int64_t mark);
};

// Turns a click on any of its controls into the control's mark and gives it to its view model.
class VXVelAbstractViewController : public VXAbstractViewController {
public:
    explicit VXVelAbstractViewController(const std::string& nibName = {}, const std::string& bundlePath = {});

    std::shared_ptr<VXVelAbstractViewModel> velViewModel() const {
        return std::dynamic_pointer_cast<VXVelAbstractViewModel>(viewModel());
    }
    // The sender's mark: its "vxIdentifier" property, else its object name, through the resolver;
    // −1 when it has no identifier or no resolver is set.
    void onReaction(const QObject* sender);
    void setMarkResolver(std::shared_ptr<VXUIMarkResolver> resolver) { resolver_ = std::move(resolver); }

private:
    std::shared_ptr<VXUIMarkResolver> resolver_;
};
