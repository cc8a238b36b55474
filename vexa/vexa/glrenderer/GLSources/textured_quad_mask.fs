uniform sampler2D tex1;
uniform float do_convertion;  // declared for the renderer's common uniforms, never read

in vec2 Texcoord;

void main() {
    float m = texture(tex1, Texcoord).r;
    FragColor = vec4(m, 0.0, 0.0, m);
}
