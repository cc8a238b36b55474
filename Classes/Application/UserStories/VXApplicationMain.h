#pragma once

#include <string>

// The process entry: prepares the engine, then either answers a host's request for the preset
// list (and returns 0 without any user interface or image library) or starts the library and runs
// the application until it quits. Returns the exit status.
int VXApplicationMain(int argc, char** argv);

// The application-group identifier: the services' container prefix and the bundle identifier,
// the same for the application and its Photos extension.
std::string VXApplicationContainerIdentifier(const std::string& bundleIdentifier);
