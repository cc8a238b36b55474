// A table file's sRGB mapping wrapped into the working space (KelvraRGB), and its application
// after a saturation and contrast step on the lookup colour.
#pragma OPENCL EXTENSION cl_khr_3d_image_writes : enable
#pragma OPENCL FP_CONTRACT OFF

__constant sampler_t kTable = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

float3 lin3(float3 t) {
    return select(pow((t + 0.055f) / 1.055f, (float3)(2.4f)), t / 12.92f, isless(t, (float3)(0.0404482362771076f)) | isequal(t, (float3)(0.0404482362771076f)));
}
float3 enc3(float3 t) {
    return select(1.055f * pow(t, (float3)(0.416666666666666667f)) - 0.055f, 12.92f * t,
                  isless(t, (float3)(0.0031306684425005883f)) | isequal(t, (float3)(0.0031306684425005883f)));
}
float3 mul(float3 r0, float3 r1, float3 r2, float3 v) { return (float3)(dot(r0, v), dot(r1, v), dot(r2, v)); }
float3 shiftNegative(float3 v) {
    const float m = fmin(v.x, fmin(v.y, v.z));
    return m < 0.0f ? v - m : v;
}

float3 srgbToXYZ(float3 c) {
    return mul((float3)(0.43607f, 0.38515f, 0.14307f), (float3)(0.22249f, 0.71687f, 0.06061f),
               (float3)(0.01392f, 0.09708f, 0.71410f), lin3(c));
}
float3 workingToXYZ(float3 c) {
    return mul((float3)(0.79752f, 0.13525f, 0.03143f), (float3)(0.28799f, 0.71188f, 0.00120f),
               (float3)(0.00002f, -0.00003f, 0.82494f), lin3(c));
}
float3 xyzToSRGB(float3 c) {
    const float3 v = mul((float3)(3.1340956588392700f, -1.61740040574531f, -0.4906377640637320f),
                         (float3)(-0.9787926865366860f, 1.91629490006743f, 0.0334536280208891f),
                         (float3)(0.0719711279063701f, -0.22898710999940f, 1.4053801981060100f), c);
    return enc3(shiftNegative(v));
}
float3 xyzToWorking(float3 c) {
    const float3 v = mul((float3)(1.3462508850f, -0.255776198f, -0.050919744f),
                         (float3)(-0.5446237140f, 1.508204914f, 0.018556110f),
                         (float3)(-0.0000524450f, 0.000061049f, 1.212211282f), c);
    return enc3(shiftNegative(v));
}

// Texel centres sit at (k + 0.5) / N: node k of an N-node table is reached at q = k / (N - 1).
float3 nodeCoord(float3 q, int N) { return (q * (float)(N - 1) + 0.5f) / (float)N; }
float nodeCoord1(float q, int N) { return (q * (float)(N - 1) + 0.5f) / (float)N; }

__kernel void makeKelvraLUT(__read_only image3d_t src, __write_only image3d_t dst, const int N, const float3 domainMax,
                            const float3 domainMin) {
    const int x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    const float3 p = (float3)((float)x, (float)y, (float)z) / (float)(N - 1);
    const float3 q = clamp(xyzToSRGB(workingToXYZ(p)), 0.0f, 1.0f);
    const float3 v = read_imagef(src, kTable, (float4)(nodeCoord(q, N), 0.0f)).xyz;
    const float3 w = xyzToWorking(srgbToXYZ((v - domainMin) / (domainMax - domainMin)));
    write_imagef(dst, (int4)(x, y, z, 0), (float4)(w * (domainMax - domainMin) + domainMin, 0.0f));
}

__kernel void makeKelvraLUTfrom1D(__read_only image1d_t src, __write_only image3d_t dst, const int N,
                                  const float3 domainMax, const float3 domainMin) {
    const int x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    const int M = get_image_width(src);
    const float3 p = (float3)((float)x, (float)y, (float)z) / (float)(N - 1);
    const float3 q = clamp(xyzToSRGB(workingToXYZ(p)), 0.0f, 1.0f);
    const float3 v = (float3)(read_imagef(src, kTable, nodeCoord1(q.x, M)).x, read_imagef(src, kTable, nodeCoord1(q.y, M)).y,
                              read_imagef(src, kTable, nodeCoord1(q.z, M)).z);
    const float3 w = xyzToWorking(srgbToXYZ((v - domainMin) / (domainMax - domainMin)));
    write_imagef(dst, (int4)(x, y, z, 0), (float4)(w * (domainMax - domainMin) + domainMin, 0.0f));
}

__kernel void applyLUT(__global const float* input, __global float* output, __read_only image3d_t LUT,
                       const float3 domainMax, const float3 domainMin, const int N, const float amount,
                       const float saturation, const float contrast) {
    const size_t i = get_global_id(0);
    const float3 p = (float3)(input[3 * i], input[3 * i + 1], input[3 * i + 2]);
    const float3 c = clamp(p, 0.0f, 1.0f);
    const float3 over = p - c;
    const float gray = 0.2989f * c.x + 0.5870f * c.y + 0.1140f * c.z;
    float3 t = clamp(gray + (c - gray) * saturation, 0.0f, 1.0f);
    t = clamp(0.5f + (t - 0.5f) * contrast, 0.0f, 1.0f);
    const float3 v = (read_imagef(LUT, kTable, (float4)(nodeCoord(t, N), 0.0f)).xyz - domainMin) / (domainMax - domainMin);
    const float3 o = c + (v - c) * amount + over;
    output[3 * i] = o.x;
    output[3 * i + 1] = o.y;
    output[3 * i + 2] = o.z;
}
