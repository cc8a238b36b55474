#version 300 es
precision highp float;

// The declarations of the textured-quad vertex stage, for stages that share them.
layout(location = 0) in vec3 pos;
layout(location = 1) in vec2 texcoord;

uniform vec2 window_size;
uniform vec2 img_rect_size;
uniform float img_zoom;
uniform vec2 img_offset;
uniform vec4 rotation_info;
uniform sampler2D tex1;

out vec2 Texcoord;
