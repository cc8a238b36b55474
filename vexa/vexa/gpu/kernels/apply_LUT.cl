// Tetrahedral lookup in a side^3 table of RGB nodes, node (a, b, c) at (a + b side + c side^2) * 3;
// the part of the input outside [0, 1] is carried through.
#pragma OPENCL FP_CONTRACT OFF
float3 node(__global const float* LUT, int side, int a, int b, int c) {
    const int o = (a + b * side + c * side * side) * 3;
    return (float3)(LUT[o], LUT[o + 1], LUT[o + 2]);
}

// c in [0, 1]; the case order and the weights are those of the library's CPU mapper, so both
// pick the same tetrahedron on ties.
float3 tetrahedral(__global const float* LUT, int side, float3 c) {
    const float3 f = c * (float)(side - 1);
    const int3 i0 = min(convert_int3(f), side - 1);
    const float3 d = f - convert_float3(i0);
    const int3 i1 = clamp(i0 + 1, 0, side - 1);
    const float dr = d.x, dg = d.y, db = d.z;
    const float3 v000 = node(LUT, side, i0.x, i0.y, i0.z), v111 = node(LUT, side, i1.x, i1.y, i1.z);
    if (dg >= db && db >= dr)
        return (1.0f - dg) * v000 + (dg - db) * node(LUT, side, i0.x, i1.y, i0.z) +
               (db - dr) * node(LUT, side, i0.x, i1.y, i1.z) + dr * v111;
    if (db > dr && dr > dg)
        return (1.0f - db) * v000 + (db - dr) * node(LUT, side, i0.x, i0.y, i1.z) +
               (dr - dg) * node(LUT, side, i1.x, i0.y, i1.z) + dg * v111;
    if (db > dg && dg >= dr)
        return (1.0f - db) * v000 + (db - dg) * node(LUT, side, i0.x, i0.y, i1.z) +
               (dg - dr) * node(LUT, side, i0.x, i1.y, i1.z) + dr * v111;
    if (dr >= dg && dg > db)
        return (1.0f - dr) * v000 + (dr - dg) * node(LUT, side, i1.x, i0.y, i0.z) +
               (dg - db) * node(LUT, side, i1.x, i1.y, i0.z) + db * v111;
    if (dg > dr && dr >= db)
        return (1.0f - dg) * v000 + (dg - dr) * node(LUT, side, i0.x, i1.y, i0.z) +
               (dr - db) * node(LUT, side, i1.x, i1.y, i0.z) + db * v111;
    return (1.0f - dr) * v000 + (dr - db) * node(LUT, side, i1.x, i0.y, i0.z) +
           (db - dg) * node(LUT, side, i1.x, i0.y, i1.z) + dg * v111;
}

__kernel void apply3D(__global const float* input, __global float* output, __global const float* LUT, const int side) {
    const size_t i = get_global_id(0);
    const float3 p = (float3)(input[3 * i], input[3 * i + 1], input[3 * i + 2]);
    const float3 c = clamp(p, 0.0f, 1.0f);
    const float3 o = tetrahedral(LUT, side, c) + (p - c);
    output[3 * i] = o.x;
    output[3 * i + 1] = o.y;
    output[3 * i + 2] = o.z;
}

// A user's table, already converted into a working-space grid, looked up after a saturation and
// contrast step on the colour held to [0, 1] and blended by `amount`; what lies outside [0, 1]
// passes through, as on the CPU road.
__kernel void applyTableFile(__global const float* input, __global float* output, __global const float* LUT,
                             const int side, const float amount, const float saturation, const float contrast) {
    const size_t i = get_global_id(0);
    const float3 p = (float3)(input[3 * i], input[3 * i + 1], input[3 * i + 2]);
    const float3 c = clamp(p, 0.0f, 1.0f);
    const float grey = 0.587f * c.y + (0.114f * c.z + 0.2989f * c.x);
    const float3 t = clamp(grey + saturation * (c - grey), 0.0f, 1.0f);
    const float3 u = clamp((t - 0.5f) * contrast + 0.5f, 0.0f, 1.0f);
    const float3 o = (tetrahedral(LUT, side, u) - c) * amount + p;
    output[3 * i] = o.x;
    output[3 * i + 1] = o.y;
    output[3 * i + 2] = o.z;
}
