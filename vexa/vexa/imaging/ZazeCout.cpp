#include <vexa/imaging/ZazeCout.h>

namespace zaze {

// Muted from load on: constant initialisation, so no static constructor can see it unmuted.
ConsoleStream cout{true};

}  // namespace zaze
