#pragma once

// Rectangle helpers of the plug-in side: they go through the 32-bit fields when the host offers
// them and the plug-in has said it uses them, and through the 16-bit fields otherwise.

#include "Platform/PhotoshopSDK/PIFilter.h"

namespace pisdk {

inline bool uses32Bit(const FilterRecord* r) { return r->bigDocumentData && r->bigDocumentData->PluginUsing32BitCoordinates; }

inline VRect toVRect(const Rect16& r) { return {r.top, r.left, r.bottom, r.right}; }
inline Rect16 toRect16(const VRect& r) {
    return {int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

inline VRect GetFilterRect(const FilterRecord* r) {
    return uses32Bit(r) ? r->bigDocumentData->filterRect32 : toVRect(r->filterRect);
}
inline VRect GetInRect(const FilterRecord* r) { return uses32Bit(r) ? r->bigDocumentData->inRect32 : toVRect(r->inRect); }
inline VRect GetOutRect(const FilterRecord* r) {
    return uses32Bit(r) ? r->bigDocumentData->outRect32 : toVRect(r->outRect);
}
inline VRect GetMaskRect(const FilterRecord* r) {
    return uses32Bit(r) ? r->bigDocumentData->maskRect32 : toVRect(r->maskRect);
}
inline void SetInRect(FilterRecord* r, const VRect& v) {
    if (uses32Bit(r)) r->bigDocumentData->inRect32 = v;
    else r->inRect = toRect16(v);
}
inline void SetOutRect(FilterRecord* r, const VRect& v) {
    if (uses32Bit(r)) r->bigDocumentData->outRect32 = v;
    else r->outRect = toRect16(v);
}
inline void SetMaskRect(FilterRecord* r, const VRect& v) {
    if (uses32Bit(r)) r->bigDocumentData->maskRect32 = v;
    else r->maskRect = toRect16(v);
}

// Colour planes of an image mode (RGB: 3); 0 for modes this system does not handle.
inline int16_t CSPlanesFromMode(int16_t mode, int16_t planes) {
    switch (mode) {
    case plugInModeRGBColor:
    case plugInModeRGB48: return 3;
    case 1: case 10: return 1;  // grey, grey 16
    case 4: return 4;           // CMYK
    default: return planes;
    }
}

}  // namespace pisdk
