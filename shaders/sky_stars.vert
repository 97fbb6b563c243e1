#version 450
// Stars as small quads: each vertex carries a star's direction on the
// celestial sphere (turned by the sky rotation), its magnitude and colour
// index, and the corner of its quad.
#include "frame.glsl"

layout(location = 0) in vec3 inDirection;
layout(location = 1) in vec3 inStar;  // magnitude, colour index, corner (0..3)

layout(location = 0) out vec3 starColor;
layout(location = 1) out vec2 corner;

void main() {
  mat3 rot = mat3(frame.skyRotation[0].xyz, frame.skyRotation[1].xyz, frame.skyRotation[2].xyz);
  vec3 dir = rot * inDirection;
  float faintest = frame.skyRotation[1].w;
  float brightness = pow(10.0, -0.4 * (inStar.x - faintest)) * frame.zenith.w;
  float bv = inStar.y;
  starColor = mix(vec3(0.7, 0.8, 1.0), vec3(1.0, 0.75, 0.5), clamp((bv + 0.3) / 2.0, 0.0, 1.0)) * min(brightness, 4.0) * 0.02;
  int c = int(inStar.z);
  corner = vec2(c & 1, (c >> 1) & 1) * 2.0 - 1.0;
  vec4 clip = pc.viewProj * vec4(pc.eye.xyz + dir * 1000.0, 1.0);
  clip.xy += corner * 0.003 * clip.w;
  gl_Position = vec4(clip.xy, clip.w * 0.99999, clip.w);
}
