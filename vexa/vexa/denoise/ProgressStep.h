#pragma once

// The library's progress hook for long sequential passes, called with the units of work just
// done. It does nothing: no host listens to these passes, but callers keep reporting so that
// one can be attached later without touching them.
void on_progress_step(long long step);
