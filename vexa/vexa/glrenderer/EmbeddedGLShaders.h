#pragma once

// The built-in GLSL texts by exact file name ("textured_quad.vs", "common.vs", "common.fs",
// "textured_quad.fs", "textured_quad_mask.fs", "compare.fs"): the text with its length in
// bytes written to `length`, or null with length 0 for any other name.
extern "C" const char* find_embedded_GLShaders(const char* name, unsigned long* length);
