#pragma once

#include <memory>

#include "Classes/Common/VXMainModelProtocol.h"

// Who knows the document in front: the application's document controller, as the application's
// delegate. Menus and windows below it ask this rather than the controller itself.
class VXCurrentMainModelProtocol {
public:
    virtual ~VXCurrentMainModelProtocol() = default;
    virtual std::shared_ptr<VXMainModelProtocol> currentMainModel() const = 0;
};
