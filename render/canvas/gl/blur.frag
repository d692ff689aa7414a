#version 330 core
// One direction of a separable Gaussian blur. Taps come in pairs read between two texels,
// so the filtering hardware does half of the weighting; a fixed count of pairs (unused
// ones weigh nothing) lets the compiler unroll the loop.
in vec2 v_uv;

uniform sampler2D u_source;
uniform vec2 u_step; // one texel along the blur direction, in texture coordinates
uniform vec4 u_offsets; // pairs 1–4: distance of the read from the centre, in texels
uniform vec4 u_weights; // pairs 1–4
uniform float u_centre; // weight of the centre texel

out vec4 o_color;

void main() {
    vec4 sum = texture(u_source, v_uv) * u_centre;
    for (int i = 0; i < 4; ++i) {
        vec2 d = u_step * u_offsets[i];
        sum += (texture(u_source, v_uv + d) + texture(u_source, v_uv - d)) * u_weights[i];
    }
    o_color = sum;
}
