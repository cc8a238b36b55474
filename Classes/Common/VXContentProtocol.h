#pragma once

#include <memory>

#include "Classes/Common/VXMainModelProtocol.h"
#include "Platform/VXClasses/VXObject.h"

class QWidget;

// Something that shows a document and is handed it when it is made for one.
class VXContentProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXContentProtocol";
    virtual std::shared_ptr<VXMainModelProtocol> mainModel() const = 0;
    virtual void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) = 0;
    virtual void reload() {}
};

// Content that owns the view its container shows.
class VXContainerProtocol : public VXContentProtocol {
public:
    static constexpr const char* protocolName = "VXContainerProtocol";
    virtual QWidget* contentView() = 0;
};
