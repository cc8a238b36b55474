#pragma once

#include <typeinfo>

#include "Platform/VXServices/Qt/VXSuperMenu.h"

// A plain application item passes for the framework's own item class, so that the framework's
// exact-class tests treat it as one; subclasses keep their own class.
class VXASuperMenuItem : public VXSuperMenuItem {
public:
    using VXSuperMenuItem::VXSuperMenuItem;
    const std::type_info& itemClass() const override {
        return typeid(*this) == typeid(VXASuperMenuItem) ? typeid(VXSuperMenuItem) : typeid(*this);
    }
};
