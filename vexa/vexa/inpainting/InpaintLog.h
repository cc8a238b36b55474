#pragma once

// The engines' progress chatter, printf-style, on the library's muted console stream: silent
// in normal runs, visible in a debugging session that unmutes zaze::cout.
[[gnu::format(printf, 1, 2)]] void inpaint_log(const char* format, ...);
