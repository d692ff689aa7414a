#version 330 core
// Fills and strokes: positions in device pixels, premultiplied colour per vertex, and the
// distances to the primitive's edges that the fragment turns into coverage. Passes drawn
// at reduced size grow every primitive outwards so its soft edge still fits.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec4 a_edge;
layout(location = 3) in vec2 a_grow;
layout(location = 4) in vec4 a_edgeGrow;

uniform vec2 u_scale;  // device pixels to clip space
uniform vec2 u_offset;
uniform float u_extra; // extra margin in device pixels

out vec4 v_color;
out vec4 v_edge;

void main() {
    v_color = a_color;
    v_edge = a_edge + a_edgeGrow * u_extra;
    gl_Position = vec4((a_pos + a_grow * u_extra) * u_scale + u_offset, 0.0, 1.0);
}
