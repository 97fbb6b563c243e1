#version 450
// The world shader's inputs and nothing of its shading: with it in place of
// world.frag, the rock shading benchmark draws the very same triangles,
// interpolating all that the real shader reads, so what it costs a frame is
// the frame without the shading, and the difference is the shading's cost.
#include "frame.glsl"

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 normalData;
layout(location = 2) in vec3 color;

layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(fract(worldPosition * 0.1) * 0.3 + abs(normalData) * 0.2 + color * 0.5, 1.0);
}
