#version 300 es
precision highp float;

layout(location = 0) out vec4 FragColor;

// Working space (sRGB curve, D50 primaries) to display sRGB.

vec3 sRGB_To_linear(vec3 c) {
    vec3 low = c / 12.92;
    vec3 high = pow((c + 0.055) / 1.055, vec3(2.4));
    return mix(high, low, vec3(lessThanEqual(c, vec3(0.04045))));
}

vec3 AdobeRGB_To_XYZ(vec3 c) {
    vec3 lin = clamp(sRGB_To_linear(clamp(c, 0.0, 1.0)), 0.0, 1.0);
    vec3 xyz = vec3(dot(vec3(0.79752, 0.13525, 0.03143), lin),
                    dot(vec3(0.28799, 0.71188, 0.00120), lin),
                    dot(vec3(0.00002, 0.00003, 0.82494), lin));
    return clamp(xyz, 0.0, 1.0);
}

vec3 linear_To_sRGB(vec3 c) {
    vec3 low = 12.92 * c;
    vec3 high = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return mix(high, low, vec3(lessThanEqual(c, vec3(0.0031308))));
}

vec3 XYZ_To_sRGB(vec3 xyz) {
    vec3 lin = vec3(dot(vec3(3.1340956588392700, -1.61740040574531, -0.4906377640637320), xyz),
                    dot(vec3(-0.9787926865366860, 1.91629490006743, 0.0334536280208891), xyz),
                    dot(vec3(0.0719711279063701, -0.22898710999940, 1.4053801981060100), xyz));
    return clamp(linear_To_sRGB(clamp(lin, 0.0, 1.0)), 0.0, 1.0);
}

vec4 working_To_sRGB(vec4 c) {
    return vec4(XYZ_To_sRGB(AdobeRGB_To_XYZ(c.rgb)), c.a);
}
