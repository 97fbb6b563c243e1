#version 450
// The sky's colour for each view direction: zenith to horizon, the glow of
// twilight round the sun, the sun and moon discs (the moon with its phase)
// and the Milky Way map turned with the starry sphere.
#include "frame.glsl"

layout(set = 1, binding = 0) uniform sampler2D milkyWay;  // rows from +90 to -90 declination

layout(location = 0) in vec2 ndc;
layout(location = 0) out vec4 outColor;

const float PI = 3.14159265;

// Pipelines made for frames that can't show them leave the moon (out of
// view or not up) and the Milky Way (by day) out: a software rasteriser
// works out both sides of a branch for every pixel, taken or not. Left out,
// each would only have added nothing.
layout(constant_id = 0) const int kMoon = 1;
layout(constant_id = 1) const int kMilkyWay = 1;

vec3 tonemap(vec3 c) { return c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14); }

void main() {
  vec4 far = frame.inverseViewProj * vec4(ndc, 1.0, 1.0);
  vec4 near = frame.inverseViewProj * vec4(ndc, 0.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);

  // Gradient: the horizon colour low down, the zenith's overhead; below the
  // horizon the haze darkens towards the ground.
  float h = dir.y;
  vec3 sky = mix(frame.horizon.rgb, frame.zenith.rgb, pow(clamp(h, 0.0, 1.0), 0.45));
  if (h < 0.0) sky = mix(frame.horizon.rgb, frame.horizon.rgb * 0.35, clamp(-h * 4.0, 0.0, 1.0));

  // Sun: a wide glow that warms the horizon at dusk, a tight halo and the disc.
  vec3 s = frame.sunDirection.xyz;
  float sunVisible = frame.sunDirection.w;
  float cs = dot(dir, s);
  float lowSun = 1.0 - smoothstep(0.0, 0.35, abs(s.y));
  sky += vec3(1.0, 0.55, 0.3) * 0.25 * lowSun * pow(max(cs, 0.0), 6.0) * smoothstep(-0.25, 0.0, s.y)
         * (1.0 - clamp(h, 0.0, 1.0));
  sky += frame.lightColor.rgb * 0.06 * pow(max(cs, 0.0), 64.0) * sunVisible;
  float sunRadius = 0.0047 * frame.skySizes.x;  // radians, about a quarter degree by default
  float sunAngle = acos(clamp(cs, -1.0, 1.0));
  float sunDisc = 1.0 - smoothstep(sunRadius * 0.85, sunRadius, sunAngle);
  sky += vec3(30.0, 27.0, 22.0) * sunDisc * sunVisible * step(0.0, h + 0.01);

  // Moon: the lit part of the disc faces the sun.
  vec3 m = frame.moonDirection.xyz;
  float moonRadius = 0.0045 * frame.skySizes.y * 1.4;
  float moonAngle = kMoon != 0 ? acos(clamp(dot(dir, m), -1.0, 1.0)) : 4.0;
  if (kMoon != 0 && moonAngle < moonRadius * 1.2) {
    float disc = 1.0 - smoothstep(moonRadius * 0.9, moonRadius, moonAngle);
    vec3 toSun = normalize(s - m * dot(s, m));
    vec3 side = dir - m * dot(dir, m);
    vec2 q = vec2(dot(side, toSun), dot(side, normalize(cross(m, toSun)))) / moonRadius;
    float z = sqrt(max(0.0, 1.0 - dot(q, q)));
    vec3 surfaceNormal = vec3(q.x, q.y, z);
    float cosE = dot(normalize(s), normalize(m));
    vec3 sunInMoonFrame = vec3(sqrt(max(0.0, 1.0 - cosE * cosE)), 0.0, -cosE);
    float lit = smoothstep(-0.05, 0.1, dot(surfaceNormal, sunInMoonFrame));
    float mare = 0.85 + 0.15 * sin(q.x * 7.0 + 1.3) * sin(q.y * 5.0 + 0.4);
    vec3 moonColour = vec3(0.95, 0.93, 0.88) * (0.02 + 1.4 * lit * mare);
    sky = mix(sky, sky * 0.6 + moonColour, disc * frame.moonDirection.w);
  }

  // The Milky Way: the map in equatorial coordinates, faded by the sky's
  // brightness (the same fade as the generated stars).
  if (kMilkyWay != 0) {
    mat3 rot = mat3(frame.skyRotation[0].xyz, frame.skyRotation[1].xyz, frame.skyRotation[2].xyz);
    vec3 eq = transpose(rot) * dir;
    float ra = atan(eq.y, eq.x);
    float dec = asin(clamp(eq.z, -1.0, 1.0));
    vec2 uv = vec2(0.5 - ra / (2.0 * PI), 0.5 - dec / PI);
    float band = texture(milkyWay, uv).r;
    float horizonFade = smoothstep(-0.02, 0.15, h);
    sky += vec3(0.55, 0.6, 0.75) * band * band * frame.milkyWay.w * 0.35 * frame.zenith.w * horizonFade;
  }

  outColor = vec4(clamp(tonemap(sky), 0.0, 1.0), 1.0);
}
