#pragma once

#include <QRect>

#include "Platform/VXServices/Qt/VXSOutlineView.h"

// The outline of a filter's body and of the effect views: rows without disclosure triangles.
class VXVelOutlineView : public VXSOutlineView {
public:
    using VXSOutlineView::VXSOutlineView;
    // No row has a disclosure cell.
    QRect frameOfOutlineCellAtRow(std::size_t) const { return {}; }
};
