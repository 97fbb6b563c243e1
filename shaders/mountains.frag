#version 450
// The ring of distant mountains: for each screen direction, the skyline's
// ridge elevations decide whether the pixel is rock, snow above the snow
// line, or open sky (discarded). Further ridges fade into the haze.
#include "frame.glsl"

layout(set = 0, binding = 3) uniform sampler2D skyline;  // per azimuth: up to four ridge elevations (degrees)

layout(location = 0) in vec2 ndc;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 far = frame.inverseViewProj * vec4(ndc, 1.0, 1.0);
  vec4 near = frame.inverseViewProj * vec4(ndc, 0.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
  float azimuth = atan(dir.x, -dir.z) / 6.2831853 + 0.5;
  float elevation = degrees(asin(clamp(dir.y, -1.0, 1.0)));
  vec4 ridges = texture(skyline, vec2(azimuth, 0.5));
  vec3 rock = vec3(0.18, 0.17, 0.19);
  vec3 snow = vec3(0.85, 0.88, 0.95);
  vec3 col = vec3(0.0);
  bool hit = false;
  for (int i = 3; i >= 0; --i) {
    if (elevation < ridges[i]) {
      float depth = float(i) / 3.0;
      float snowy = smoothstep(ridges[i] - 0.6, ridges[i] - 0.2, elevation);
      vec3 base = mix(rock, snow, snowy * 0.8);
      base *= frame.lightColor.rgb * 0.4 + frame.skyAmbient.rgb;
      col = mix(base, frame.horizon.rgb, 0.25 + 0.5 * depth);
      hit = true;
    }
  }
  if (!hit) discard;
  outColor = vec4(col, 1.0);
}
