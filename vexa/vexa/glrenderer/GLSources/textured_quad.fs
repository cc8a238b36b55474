uniform sampler2D tex1;
uniform float do_convertion;

in vec2 Texcoord;

void main() {
    vec4 c = texture(tex1, Texcoord);
    FragColor = do_convertion != 0.0 ? working_To_sRGB(c) : c;
}
