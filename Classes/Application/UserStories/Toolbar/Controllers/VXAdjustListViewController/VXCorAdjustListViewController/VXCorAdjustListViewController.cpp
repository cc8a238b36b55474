/*
 * Narrows the inherited filter list to the active layer's sublayers without its develop layer, and
 * lays out the pooled rows once per process. That layout runs after the base class has
 * reconfigured the list, and waits for a call that finds a layer with sublayers.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXCorAdjustListViewController/VXCorAdjustListViewController.h"

#include <QScrollArea>
#include <algorithm>

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"

namespace {
bool& prelaidOut() {
    static bool done = false;
    return done;
}
}  // namespace

bool VXCorAdjustListViewController::rowsPrelaidOut() { return prelaidOut(); }

VXAdjustListViewController::Layers VXCorAdjustListViewController::filtersArray() const {
    auto layer = activeLayer();
    if (!layer) return {};
    Layers filters = layer->subLayers();
    if (dynamic_cast<VXLayerWithLensProtocol*>(layer.get()))
        if (auto develop = layer->developLayer()) filters.erase(std::remove(filters.begin(), filters.end(), develop), filters.end());
    return filters;
}

void VXCorAdjustListViewController::reconfigureOutlineView() {
    VXAdjustListViewController::reconfigureOutlineView();
    auto layer = activeLayer();
    if (prelaidOut() || !layer || layer->subLayers().empty() || !outlineView() || !scrollView()) return;
    prelaidOut() = true;
    // Every pooled row laid out once at full height, so that the first scroll finds them ready.
    QWidget holder;
    holder.resize(300, 5000);
    // takeWidget hands ownership to the caller and holder becomes the parent, so the outline must
    // return to the scroll area before holder is destroyed, which would delete it as a child.
    QWidget* outline = scrollView()->takeWidget();
    outline->setParent(&holder);
    outline->setGeometry(0, 0, 300, 5000);
    outline->ensurePolished();
    outline->grab();
    scrollView()->setWidget(outline);
    layoutList();
}

VX_REGISTER_CLASS(VXCorAdjustListViewController)
