uniform sampler2D texA;
uniform sampler2D texB;
uniform float amount;  // split column, window pixels
uniform vec2 img_rect_size;
uniform vec2 window_size;
uniform float img_zoom;
uniform float do_convertion;

in vec2 Texcoord;

void main() {
    float w = amount;
    // A zoomed image narrower than the window is centred: the split counts from its left edge.
    if (img_zoom != 0.0 && img_rect_size.x * img_zoom < window_size.x)
        w = amount + 0.5 * (window_size.x - img_rect_size.x * img_zoom);
    vec4 c = gl_FragCoord.x >= w ? texture(texA, Texcoord) : texture(texB, Texcoord);
    FragColor = do_convertion != 0.0 ? working_To_sRGB(c) : c;
}
