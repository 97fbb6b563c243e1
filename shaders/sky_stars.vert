#version 450
// One small square a star (or planet), two triangles over its four corners.
// Mode 0: corner c of star i is vertex 4i + c of one plain indexed draw (no
// instance a star: a software rasteriser runs its whole vertex pipeline
// once an instance, and shades a corner shared by both triangles once), and
// the star is record i of the star list (right ascension and declination in
// radians, magnitude, colour index; the Milky Way's own faint stars carry
// magnitude + 100). Mode 1: the instance is planet gl_InstanceIndex of the
// frame's uniform block.
#include "frame.glsl"

layout(std430, set = 1, binding = 0) readonly buffer StarList { vec4 stars[]; } starList;

layout(location = 0) out vec3 starColour;
layout(location = 1) out vec2 corner;
// Every pipeline that shares depth must compute the same depth for the same
// vertex: no fused or reordered arithmetic in the position. (An invariant
// decoration on the gl_PerVertex member says the same but is refused by the
// validation layer this game is tested with.)
precise gl_Position;

// Rough colour of a star's light from its B-V index, blue-white to orange.
vec3 colourOfIndex(float bv) {
  float t = clamp((bv + 0.3) / 2.0, 0.0, 1.0);
  vec3 blue = vec3(0.62, 0.72, 1.0), white = vec3(1.0, 0.97, 0.92), orange = vec3(1.0, 0.72, 0.45);
  return t < 0.45 ? mix(blue, white, t / 0.45) : mix(white, orange, (t - 0.45) / 0.55);
}

void main() {
  vec4 star = pc.mode > 0.5 ? frame.planets[gl_InstanceIndex] : starList.stars[gl_VertexIndex >> 2];
  float magnitude = star.z;
  bool milkyWay = pc.mode < 0.5 && magnitude >= 100.0;
  if (milkyWay) magnitude -= 100.0;

  // Brightness against the faintest magnitude this sky shows; the Milky
  // Way's stars are scaled by its own brightness.
  float faintest = frame.skyRotation[1].w;
  float flux = pow(10.0, -0.4 * (magnitude - faintest));
  float brightness = milkyWay ? flux * frame.milkyWay.w * 2.5 : flux;
  brightness *= frame.zenith.w;  // star visibility: none by day
  bool hidden = (!milkyWay && star.z >= 99.0) || brightness < 0.002;  // too faint to draw

  int v = gl_VertexIndex & 3;
  vec2 corners[4] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, 1));
  corner = corners[v];

  float ra = star.x, dec = star.y;
  vec3 eq = vec3(cos(ra) * cos(dec), sin(ra) * cos(dec), sin(dec));
  mat3 rot = mat3(frame.skyRotation[0].xyz, frame.skyRotation[1].xyz, frame.skyRotation[2].xyz);
  vec3 dir = rot * eq;
  vec4 clip = pc.viewProj * vec4(pc.eye.xyz + dir * 1000.0, 1.0);

  // Bright stars spread over a few pixels; faint ones stay one pixel wide
  // and dim. Extinction dims them near the horizon.
  float sizePx = clamp(0.9 + 0.5 * log(1.0 + brightness), 0.9, 2.8);
  float extinction = smoothstep(-0.02, 0.25, dir.y);
  starColour = colourOfIndex(star.w) * min(brightness, 3.0) * extinction * (milkyWay ? 0.5 : 0.8);
  vec2 extent = max(vec2(pc.props, pc.scale), vec2(1.0));
  // A star that adds nothing to the picture (hidden, darkened to nothing
  // below the horizon, or its square wholly off the screen or behind the
  // eye) becomes a square of no size inside the view: it draws no pixel and
  // needs no clipping, which on a software rasteriser would send the whole
  // batch of stars round it the slow way.
  vec2 reach = 2.0 * sizePx / extent * 2.0 * abs(clip.w);
  bool away = clip.w <= 0.0 || any(greaterThan(abs(clip.xy), vec2(clip.w) + reach));
  bool nothing = hidden || extinction <= 0.0 || away;
  clip.xy += corner * sizePx / extent * 2.0 * clip.w;
  gl_Position = nothing ? vec4(0.0, 0.0, 0.5, 1.0) : vec4(clip.xy, clip.w * 0.99999, clip.w);
}
