#version 450
// The one vertex shader of the scene pipelines: world geometry, moving
// lists, props and (with a pixel projection) the HUD.
#include "frame.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec3 inColor;

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 normalData;  // the raw normal: its length marks ore, in the HUD (u, v, alpha)
layout(location = 2) out vec3 color;
// Every pipeline that shares depth must compute the same depth for the same
// vertex: no fused or reordered arithmetic in the position. (An invariant
// decoration on the gl_PerVertex member says the same but is refused by the
// validation layer this game is tested with.)
precise gl_Position;

void main() {
  worldPosition = inPosition;
  normalData = inNormal;
  color = inColor;
  gl_Position = pc.viewProj * vec4(inPosition, 1.0);
}
