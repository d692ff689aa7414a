#version 330 core
// Screen-space quads that read a texture: blur passes and composites of reduced copies.
layout(location = 0) in vec2 a_pos; // pixels of the target

uniform vec2 u_scale; // target pixels to clip space
uniform vec2 u_offset;
uniform vec2 u_uvScale; // target pixels to source texture coordinates
uniform vec2 u_uvOffset;

out vec2 v_uv;

void main() {
    v_uv = a_pos * u_uvScale + u_uvOffset;
    gl_Position = vec4(a_pos * u_scale + u_offset, 0.0, 1.0);
}
