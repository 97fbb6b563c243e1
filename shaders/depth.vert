#version 450
// The depth pre-pass: the position alone, worked out exactly as mesh.vert
// works it out, so that the scene pipelines find the same depth there.
#include "frame.glsl"

layout(location = 0) in vec3 inPosition;

precise gl_Position;

void main() {
  gl_Position = pc.viewProj * vec4(inPosition, 1.0);
}
