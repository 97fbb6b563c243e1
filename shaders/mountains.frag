#version 450
// The ring of distant mountains. The skyline texture holds, per azimuth,
// the elevation (degrees) of up to four ridges in row 0 and each ridge's
// distance in kilometres in row 1; layer 0 is the nearest. A pixel under a
// ridge is that ridge's rock, snowy above the snow line, faded into the
// haze by distance; open sky is left alone.
#define FRAME_OWN_PUSH
#include "frame.glsl"

layout(push_constant) uniform MountainPush {
  float time;
  float snowLine;  // metres above the town
  float width, height;
  vec3 lightColour;  // the main light before the ridges shade it
  float unused;
} mp;

layout(set = 1, binding = 0) uniform sampler2D skyline;

layout(location = 0) in vec2 ndc;
layout(location = 0) out vec4 outColor;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}

vec3 tonemap(vec3 c) { return c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14); }

void main() {
  vec4 far = frame.inverseViewProj * vec4(ndc, 1.0, 1.0);
  vec4 near = frame.inverseViewProj * vec4(ndc, 0.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
  float azimuth = atan(dir.x, -dir.z);  // from north (-z) through east (+x)
  float n = float(textureSize(skyline, 0).x);
  float u = fract(azimuth / 6.2831853) + 0.5 / n;
  float elevation = degrees(asin(clamp(dir.y, -1.0, 1.0)));
  vec4 ridges = texture(skyline, vec2(u, 0.25));
  vec4 distances = texture(skyline, vec2(u, 0.75));

  // The nearest ridge that covers the pixel decides.
  int layer = -1;
  for (int i = 3; i >= 0; --i) {
    float detail = (noise(vec2(azimuth * 90.0 / (1.0 + float(i)), float(i) * 7.0)) - 0.5) * 0.25;
    if (elevation < ridges[i] + detail) layer = i;
  }
  if (layer < 0) discard;

  float km = max(distances[layer], 0.5);
  float heightAbove = km * 1000.0 * tan(radians(max(elevation, 0.0)));
  float slope = noise(vec2(azimuth * 45.0, elevation * 1.5)) * 0.7 + noise(vec2(azimuth * 140.0, elevation * 5.0)) * 0.3;
  // Below the horizon the nearest ridge runs on as the even floor of the
  // valley (the town's own terrain covers it where there is any).
  slope = mix(slope, 0.5, smoothstep(-0.2, -1.5, elevation));
  float snowLine = mp.snowLine + (slope - 0.5) * 150.0;
  float snow = smoothstep(snowLine - 40.0, snowLine + 40.0, heightAbove) * (0.6 + 0.4 * step(0.35, slope));

  // Sunlit faces turn towards the light, the rest take the sky's ambient.
  vec3 l = frame.lightDirection.xyz;
  float facing = clamp(0.35 + 0.65 * (slope * 2.0 - 1.0) * sign(dot(normalize(vec2(dir.x, dir.z)),
                       normalize(vec2(l.x, l.z) + vec2(1e-5)))), 0.0, 1.0);
  vec3 rock = mix(vec3(0.09, 0.085, 0.08), vec3(0.14, 0.12, 0.1), slope);
  vec3 albedo = mix(rock, vec3(0.8, 0.83, 0.88), snow);
  vec3 lit = albedo * (mp.lightColour * facing * max(l.y, 0.0) * 1.3 + frame.skyAmbient.rgb * 1.2);

  // Aerial perspective: far ridges melt into the horizon's colour.
  float haze = 1.0 - exp(-km / 55.0);
  vec3 colour = mix(lit, frame.horizon.rgb * 0.9, clamp(haze, 0.0, 0.85));
  outColor = vec4(clamp(tonemap(colour), 0.0, 1.0), 1.0);
}
