/*
 * Registers the generic app state class and the product's subclass.
 */
#include "Classes/Service/Services/VXCorAppStateService.h"

VX_REGISTER_CLASS(VXAppStateService)
VX_REGISTER_CLASS(VXCorAppStateService)
