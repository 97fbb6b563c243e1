#version 450
// The sky's colour: zenith to horizon, a glow around the sun, the sun and
// moon discs.
#include "frame.glsl"

layout(location = 0) in vec2 ndc;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 far = frame.inverseViewProj * vec4(ndc, 1.0, 1.0);
  vec4 near = frame.inverseViewProj * vec4(ndc, 0.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
  float h = clamp(dir.y, -0.2, 1.0);
  vec3 sky = mix(frame.horizon.rgb, frame.zenith.rgb, pow(max(h, 0.0), 0.45));
  if (h < 0.0) sky = mix(frame.horizon.rgb, frame.horizon.rgb * 0.4, -h * 5.0);

  vec3 s = frame.sunDirection.xyz;
  float cs = dot(dir, s);
  sky += frame.lightColor.rgb * 0.08 * pow(max(cs, 0.0), 8.0) * frame.sunDirection.w;
  float sunDisc = smoothstep(0.99995 - 0.00003 * frame.skySizes.x, 0.99998, cs);
  sky += vec3(40.0, 36.0, 30.0) * sunDisc * frame.sunDirection.w;
  float moonDisc = smoothstep(0.99990 - 0.00003 * frame.skySizes.y, 0.99994, dot(dir, frame.moonDirection.xyz));
  sky += vec3(0.9, 0.92, 1.0) * moonDisc * frame.moonDirection.w;

  sky = sky * (2.51 * sky + 0.03) / (sky * (2.43 * sky + 0.59) + 0.14);
  outColor = vec4(clamp(sky, 0.0, 1.0), 1.0);
}
