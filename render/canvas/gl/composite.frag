#version 330 core
// Draws a reduced copy back at full size: a glow tints the copy's coverage, anything else
// is the copy itself at an opacity.
in vec2 v_uv;

uniform sampler2D u_source;
uniform vec4 u_tint; // GLOW: premultiplied halo colour; otherwise only .a, the opacity

out vec4 o_color;

void main() {
    vec4 s = texture(u_source, v_uv);
#ifdef GLOW
    o_color = u_tint * s.a;
#else
    o_color = s * u_tint.a;
#endif
}
