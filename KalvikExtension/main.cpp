/*
 * Prepares the process for WebEngine before the extension host takes over.
 */
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Platform/Photos/Qt/ExtensionHost.h"

int main(int argc, char** argv) {
    VXPrepareProcessForWebEngine();
    return ph::NSExtensionMain(argc, argv);
}
