#pragma once

namespace vexa {

enum EImageInpaintMethod : int {
    EImageInpaintMethodExemplar = 0,
    EImageInpaintMethodPatchMatch = 1,
    // PatchMatch with a wider pyramid filter (2.5 instead of 1.0).
    EImageInpaintMethodPatchMatchWide = 2,
};

enum EImageInpaintStatus : int {
    EImageInpaintStatusOk = 0,
    EImageInpaintStatusCancelled = 1,
    EImageInpaintStatusFailed = 2,
};

// Percentage done (0 to 100) and the caller's user data; called on the inpainting thread.
using inpaint_progress_f = void (*)(double percent, void* userData);

}  // namespace vexa
