#version 450
// HUD and menus: the vertex colour times the glyph atlas's coverage. Solid
// rectangles sample the atlas's white rows and keep their colour unchanged.
#include "frame.glsl"

layout(set = 0, binding = 9) uniform sampler2D glyphAtlas;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 normalData;  // atlas u, v, alpha
layout(location = 2) in vec3 color;

layout(location = 0) out vec4 outColor;

void main() {
  float coverage = texture(glyphAtlas, normalData.xy).a;
  outColor = vec4(color, normalData.z * coverage);
}
