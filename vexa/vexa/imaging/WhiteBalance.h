#pragma once

#include <functional>

// White-balance arithmetic: temperature (kelvin) and tint to and from chromaticities,
// multipliers of the CAT02 cone responses (each within [0.1, 10]), their application to
// KelvraRGB pixels, and the search for the white balance that makes a picked colour neutral.
extern "C" {
bool zaze_temperature_to_xy(float temperature, float* x, float* y);
void zaze_temperature_to_uv1960(float temperature, float* u, float* v);
void zaze_temperature_to_XYZ(float temperature, float* X, float* Y, float* Z);
void zaze_temperature_tint_from_xy(float x, float y, float* temperature, float* tint);
void zaze_temperature_tint_to_xy(float temperature, float tint, float* x, float* y);
float zaze_map_tint_percents(float tint, bool toPercents);
void zaze_get_wb_coefficients(float sourceTemperature, float sourceTint, float targetTemperature, float targetTint,
                              float* cL, float* cM, float* cS);
void zaze_get_wb_coefficients_single(float temperature, float tint, float* cL, float* cM, float* cS);
void zaze_apply_wb_coefficients(float* r, float* g, float* b, float cL, float cM, float cS);
void zaze_temperature_tint_for_picked_point(float r, float g, float b, float* temperature, float* tint,
                                            float referenceTemperature, float referenceTint);
}

// As the picker above, with each candidate rendered by `render` (the pixel in and out, then the
// candidate temperature and tint). An empty function throws std::bad_function_call before
// either output is written.
void zaze_temperature_tint_for_picked_point_ext(float r, float g, float b, float* temperature, float* tint,
                                                std::function<void(float&, float&, float&, float, float)> render);
