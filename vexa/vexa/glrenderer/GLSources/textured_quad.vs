#version 300 es
precision highp float;

layout(location = 0) in vec3 pos;
layout(location = 1) in vec2 texcoord;  // the texture coordinate follows from pos instead

uniform vec2 window_size;    // drawable size, pixels
uniform vec2 img_rect_size;  // image size, pixels
uniform float img_zoom;      // 0 fits the image to the window
uniform vec2 img_offset;     // pan, image pixels
uniform vec4 rotation_info;  // degrees, horizontal flip, vertical flip, unused
uniform sampler2D tex1;

out vec2 Texcoord;

void main() {
    float rotation = rotation_info.x;
    bool turned = rotation == 90.0 || rotation == 270.0;
    vec2 img = turned ? img_rect_size.yx : img_rect_size;

    vec2 ratio = img / window_size;
    float aspect = window_size.x / window_size.y;
    vec2 fit = ratio.x > ratio.y ? vec2(1.0, img.y / img.x * aspect) : vec2(img.x / img.y / aspect, 1.0);

    vec2 p = pos.xy;
    if (rotation == 90.0)
        p = vec2(-p.y, p.x);
    else if (rotation == 180.0)
        p = -p;
    else if (rotation == 270.0)
        p = vec2(p.y, -p.x);
    if (rotation_info.y != 0.0) p.x = -p.x;
    if (rotation_info.z != 0.0) p.y = -p.y;

    if (img_zoom == 0.0) {
        // An image smaller than the window fills the viewport.
        if (ratio.x > 0.75 || ratio.y > 0.75) p *= fit;
    } else {
        p += 2.0 * img_offset / img;
        p *= ratio * img_zoom;
    }

    gl_Position = vec4(p, 1.0, 1.0);
    // From the corner before rotation and flips, so the texture turns with the quad.
    Texcoord = pos.xy * 0.5 + 0.5;
}
