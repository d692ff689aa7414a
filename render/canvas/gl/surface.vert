#version 330 core
// The patches of a surface (GLPatches.h): positions in device pixels, premultiplied colour,
// the distances to the piece's own edges and to the edges of the (up to six) pieces it
// overlaps. PLAIN, for patches whose pieces overlap none of the others, hands on only the
// colour and the piece's own edges: far fewer values for the driver to interpolate.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec4 a_edge;
layout(location = 3) in vec4 a_over0;
layout(location = 4) in vec4 a_over1;
layout(location = 5) in vec4 a_over2;
layout(location = 6) in vec4 a_over3;
layout(location = 7) in vec4 a_over4;
layout(location = 8) in vec4 a_over5;
layout(location = 9) in vec4 a_overlapInfo0;
layout(location = 10) in vec4 a_overlapInfo1;

uniform vec2 u_scale; // device pixels to clip space
uniform vec2 u_offset;

out vec4 v_color;
out vec4 v_edge;
#ifndef PLAIN
out vec4 v_over0;
out vec4 v_over1;
out vec4 v_over2;
out vec4 v_over3;
out vec4 v_over4;
out vec4 v_over5;
flat out vec4 v_overlapInfo0;
flat out vec4 v_overlapInfo1;
#endif

void main() {
    v_color = a_color;
    v_edge = a_edge;
#ifndef PLAIN
    v_over0 = a_over0;
    v_over1 = a_over1;
    v_over2 = a_over2;
    v_over3 = a_over3;
    v_over4 = a_over4;
    v_over5 = a_over5;
    v_overlapInfo0 = a_overlapInfo0;
    v_overlapInfo1 = a_overlapInfo1;
#endif
    gl_Position = vec4(a_pos * u_scale + u_offset, 0.0, 1.0);
}
