#pragma once

#include <memory>
#include <string>

#include "Platform/VXClasses/VXObject.h"

class VXAdjustListHeaderViewModel;
namespace ns {
class ViewController;
}

// A filter row's header, as the row asks the injector for it.
class VXAdjustListHeaderProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXAdjustListHeaderProtocol";
    virtual void setHeaderViewModel(const std::shared_ptr<VXAdjustListHeaderViewModel>& viewModel) = 0;
    // The filter layer's identifier.
    virtual std::string representedObjectIdentifier() const = 0;
    virtual void updateBorderHidden(bool hidden, const std::string& borderBackgroundImage) = 0;
    virtual void setExpanded(bool) {}
    virtual ns::ViewController& headerViewController() = 0;
};
