#include "Classes/Application/UserStories/VXApplicationMain.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt WebEngine frees one of its own objects (inside Chromium, as the tour's page goes) with the
// size of another type, which would end every sanitized run of the application in a report at
// quit. The tour's test program leaves the same check out; options given in ASAN_OPTIONS come
// after these.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

int main(int argc, char** argv) { return VXApplicationMain(argc, argv); }
