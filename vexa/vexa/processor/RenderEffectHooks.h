#pragma once

// The hooks live with the effect framework so that effects of every area can offer them.
#include <vexa/effects/RenderEffectHooks.h>
