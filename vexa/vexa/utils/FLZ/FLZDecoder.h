#pragma once

#include <cstdint>

// Decodes an FLZ stream of inputLength bytes into exactly outputLength bytes at output.
// Returns false when the stream is malformed (ends early, reaches before the start of the
// output, or would produce more than outputLength bytes); it never reads past inputLength
// or writes past outputLength. Output length 0 writes nothing and succeeds.
bool FLZDecompressMemory(const uint8_t* input, uint8_t* output, int inputLength, int outputLength);
