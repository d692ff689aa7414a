#version 330 core
// Bands of scaled copies (see GLStack.h): per column, the outline's extent above and below
// the axis, the pixel's offset from the axis, its distance beyond the nearer end, the
// extents' slopes, the fill's colour and the lines' colour.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec4 a_edge;
layout(location = 3) in vec2 a_slope;
layout(location = 4) in vec4 a_lineColor;

uniform vec2 u_scale;
uniform vec2 u_offset;

out vec4 v_color;
out vec4 v_edge;
out vec4 v_lineColor;
flat out vec2 v_slope;

void main() {
    v_color = a_color;
    v_edge = a_edge;
    v_lineColor = a_lineColor;
    v_slope = a_slope;
    gl_Position = vec4(a_pos * u_scale + u_offset, 0.0, 1.0);
}
