#version 330 core
// One direction of a separable Gaussian blur. Taps come in pairs read between two texels,
// so the filtering hardware does half of the weighting.
in vec2 v_uv;

uniform sampler2D u_source;
uniform vec2 u_step; // one texel along the blur direction, in texture coordinates
uniform int u_taps;  // u_offsets[0] is the centre
uniform float u_offsets[12];
uniform float u_weights[12];

out vec4 o_color;

void main() {
    vec4 sum = texture(u_source, v_uv) * u_weights[0];
    for (int i = 1; i < u_taps; ++i) {
        vec2 d = u_step * u_offsets[i];
        sum += (texture(u_source, v_uv + d) + texture(u_source, v_uv - d)) * u_weights[i];
    }
    o_color = sum;
}
