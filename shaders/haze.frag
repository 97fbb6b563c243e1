#version 450
// Dust and smoke billboards, blended over the scene. The builder puts the
// billboard's corner coordinates (-1..1) in the normal's x and y and its
// opacity in z; the puff fades to nothing at its rim and into the fog.
#include "frame.glsl"

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 normalData;
layout(location = 2) in vec3 color;

layout(location = 0) out vec4 outColor;

void main() {
  float r = length(normalData.xy);
  float soft = 1.0 - smoothstep(0.3, 1.0, r);
  float d = length(frame.eye.xyz - worldPosition);
  float fogAmount = clamp(1.0 - exp(-frame.fog.w * d), 0.0, 1.0);
  vec3 lit = color * (frame.caveAmbient.yzw * 20.0 + frame.skyAmbient.rgb * frame.openAir.y + 0.15);
  outColor = vec4(mix(lit, frame.fog.rgb, fogAmount), clamp(normalData.z, 0.0, 1.0) * soft * (1.0 - fogAmount));
}
