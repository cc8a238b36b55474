/*
 * Creates the shared group on first use and never destroys it.
 */
#include "VXCore/ImageProcessing/VXDodgeBurnDispatchGroup.h"

VXDodgeBurnDispatchGroup& VXDodgeBurnDispatchGroup::shared() {
    static VXDodgeBurnDispatchGroup* group = new VXDodgeBurnDispatchGroup();
    return *group;
}
