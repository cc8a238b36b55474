/*
 * Defines the hook out of line, so callers compile against its declaration alone.
 */
#include <vexa/denoise/ProgressStep.h>

void on_progress_step(long long) {}
