#pragma once

#include <memory>

#include "Platform/VXClasses/VXObject.h"

// The owner of the layers header: the list, which deletes what the user selected.
class VXLayerListProtocol;
class VXLayersListHeaderDelegate {
public:
    virtual ~VXLayersListHeaderDelegate() = default;
    virtual void removeSelectedLayers() = 0;
    // The list whose selection the layer menus merge.
    virtual std::shared_ptr<VXLayerListProtocol> listInstance() { return nullptr; }
};

// The header above the layers list, as the list sees it (its view through VXContainerProtocol).
class VXLayersListHeaderProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXLayersListHeaderProtocol";
    virtual void setAddNewLayerButtonEnabled(bool enabled) = 0;
    virtual void setDelegate(VXLayersListHeaderDelegate* delegate) = 0;
};
