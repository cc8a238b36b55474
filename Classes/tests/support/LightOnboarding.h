#pragma once

namespace apptest {
// The injector's tour becomes a plain stand-in with the real first-run answer (no web engine).
void installLightOnboarding();
}  // namespace apptest
