#version 330 core
// The patches of a surface (GLPatches.h): positions in device pixels, premultiplied colour,
// the distances to the quad's own edges and to the edges of the quads it overlaps. PLAIN, for
// patches whose quads overlap none of the others, hands on only the colour and the quad's own
// edges: a third of the values the driver interpolates per triangle.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec4 a_edge;
layout(location = 3) in vec4 a_over0;
layout(location = 4) in vec4 a_over1;
layout(location = 5) in vec4 a_over2;
layout(location = 6) in vec4 a_overlapInfo;

uniform vec2 u_scale; // device pixels to clip space
uniform vec2 u_offset;

out vec4 v_color;
out vec4 v_edge;
#ifndef PLAIN
out vec4 v_over0;
out vec4 v_over1;
out vec4 v_over2;
flat out vec4 v_overlapInfo;
#endif

void main() {
    v_color = a_color;
    v_edge = a_edge;
#ifndef PLAIN
    v_over0 = a_over0;
    v_over1 = a_over1;
    v_over2 = a_over2;
    v_overlapInfo = a_overlapInfo;
#endif
    gl_Position = vec4(a_pos * u_scale + u_offset, 0.0, 1.0);
}
