#pragma once

#include <vector>

#include <vexa/hdr/HDRTypes.h>

namespace vexa {

// Finds where the scene differs between the brackets and the reference bracket and, in
// every other bracket, replaces those regions (with a soft, grown border) by the reference
// brought to that bracket's exposure. Frames in floats are changed in place; a frame held in its
// codes keeps them and takes the change as an edit of its rows (hdr_frame_t::edit), made as they
// are read; the reference never changes.
// A reference index outside the list is clamped to it; frames of another size than the
// first leave the set unchanged.
void processDeghosting(std::vector<hdr_frame_t>& frames, DeghostAmount amount, int refIdx);

}  // namespace vexa
