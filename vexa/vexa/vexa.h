#pragma once

#include <string>

#include <vexa/core/VexaContext.h>

// The library's front door: a host starts it once with a start-up context.
namespace vexa {

// 0 is success; start-up either returns it or leaves with an exception.
enum InitErrorCode : int {
    InitErrorCodeOK = 0,
};

// Installs a copy of the context, loads "settings.json" from its base folder, starts the log
// in "<base>/Logs/", then brings up the camera profiles, the lens store and the tiled filters.
// A log that cannot start is reported on standard error and start-up goes on; an exception of
// the camera-profile registry leaves start-up after logging has started.
InitErrorCode vexaInit(const SVexaContext& context);
// The lens store and the tiled filters only; the context, settings and log stay as they are.
InitErrorCode vexaInit();

// Starts the log in the folder "Logs" of the context's base folder.
void InitLog(const SVexaContext& context);
void UnInitLog();
// Releases the tiled filters and the OpenCL devices and contexts; the log, context and
// settings stay.
void vexaTearDown();

// The path with a trailing "/" (a trailing backslash also counts); the empty path stays empty.
std::string pathNorm(const std::string& path);

}  // namespace vexa
