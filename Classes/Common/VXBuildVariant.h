#pragma once

// The build a source is compiled for: VX_PHOTO_EXTENSION is 1 in the Photos extension
// (KalvikExtension) and 0 in the application. The build compiles every source that names the
// switch once for each; only sources include this header, never headers, so that both builds
// give every class the same layout.
#ifndef VX_PHOTO_EXTENSION
#error "a source that uses VX_PHOTO_EXTENSION was built once only: run cmake again"
#endif
