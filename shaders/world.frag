#version 450
// Lit rock: the cave's lamps, torches and headlamps, the sky's light in the
// open, fog by distance, and a little grain in the stone so walls read as
// rock and not as plastic; in the town the ground map marks the paths,
// yards and hay on the ground.
#include "frame.glsl"

layout(set = 0, binding = 5) uniform sampler2D groundMap;
layout(set = 1, binding = 0) uniform sampler3D occupancy;
layout(set = 1, binding = 1) uniform sampler2D materialColor;
layout(set = 1, binding = 2) uniform sampler2D materialNormal;
layout(set = 1, binding = 3) uniform sampler2D materialRoughness;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 normalData;
layout(location = 2) in vec3 color;

layout(location = 0) out vec4 outColor;

// A pipeline made for the frame's lights gives their numbers here, so the
// loops over them have fixed lengths; the plain pipeline (-1) counts them in
// the frame's block. A software rasteriser pays dearly for a loop whose
// length it only learns while shading.
layout(constant_id = 0) const int kPointLights = -1;
layout(constant_id = 1) const int kSpotLights = -1;
// A pipeline made for one draw mode gives it here (-1: the push block's).
// A software rasteriser runs both sides of every branch for all its pixels,
// masked, so the snow would otherwise pay for the ore, the strata and the
// tools' textures; made for its mode, the shader holds its own code alone.
layout(constant_id = 2) const int kDrawMode = -1;
// And what the draw's mesh can hold: ground that the ground map colours
// (some of it lies above -0.75 m) and ore (normals of ore's length). 0 when
// it holds none, so the shader leaves that code out.
layout(constant_id = 3) const int kGroundShown = 1;
layout(constant_id = 4) const int kOreShown = 1;

#include "rock_noise.glsl"

// Light falling off smoothly to nothing at its reach.
float falloff(float d, float reach) {
  float x = clamp(1.0 - d / max(reach, 0.001), 0.0, 1.0);
  return x * x / (1.0 + d * d * 0.08);
}

vec3 shade(vec3 albedo, vec3 n, vec3 p, float roughness, out float glint) {
  vec3 v = normalize(frame.eye.xyz - p);
  vec3 light = frame.caveAmbient.yzw + frame.skyAmbient.rgb * frame.openAir.y * (0.6 + 0.4 * n.y);
  glint = 0.0;
  float shininess = mix(64.0, 6.0, roughness);

  // The sun or moon, in the open only.
  if (frame.openAir.y > 0.0) {
    vec3 l = frame.lightDirection.xyz;
    float ndl = max(dot(n, l), 0.0);
    light += frame.lightColor.rgb * ndl * frame.openAir.y;
  }

  // The lights fill the first slots; the loops stop after the last one in
  // use instead of stepping through every empty slot of every pixel.
  int points = kPointLights, spots = kSpotLights;
  if (kPointLights < 0 || kSpotLights < 0) {
    points = 0;
    spots = 0;
    for (int i = 0; i < 8; ++i) {
      if (frame.pointPosition[i].w > 0.0 && frame.pointColor[i].w > 0.0) points = i + 1;
      if (frame.spotPosition[i].w > 0.0) spots = i + 1;
    }
  }

  for (int i = 0; i < points; ++i) {
    vec4 pp = frame.pointPosition[i];
    vec4 pcol = frame.pointColor[i];
    if (pp.w <= 0.0 || pcol.w <= 0.0) continue;
    vec3 toLight = pp.xyz - p;
    float d = length(toLight);
    vec3 l = toLight / max(d, 0.0001);
    // Wrap the diffuse a little: lamplight in a cave bounces off every wall.
    float ndl = max((dot(n, l) + 0.15) / 1.15, 0.0);
    float a = falloff(d, pcol.w) * pp.w;
    vec3 h = normalize(l + v);
    float spec = pow(max(dot(n, h), 0.0), shininess) * (1.0 - roughness) * 0.6;
    light += pcol.rgb * a * ndl;
    glint += a * spec;
  }

  for (int i = 0; i < spots; ++i) {
    vec4 sp = frame.spotPosition[i];
    if (sp.w <= 0.0) continue;
    vec3 toLight = sp.xyz - p;
    float d = length(toLight);
    vec3 l = toLight / max(d, 0.0001);
    float start = frame.spotColor[i].w;
    float cone = smoothstep(frame.spotDirection[i].w, mix(frame.spotDirection[i].w, 1.0, 0.35), dot(-l, frame.spotDirection[i].xyz));
    float a = falloff(d, frame.lampParams.x) * sp.w * cone * smoothstep(start, start + 0.3, d);
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    light += frame.spotColor[i].rgb * a * ndl;
    glint += a * pow(max(dot(n, h), 0.0), shininess) * (1.0 - roughness) * 0.5;
  }
  return albedo * light;
}

void main() {
  float kind = length(normalData);
  vec3 n = normalData / max(kind, 0.0001);
  vec3 p = worldPosition;
  // Meshes come in either winding; a surface seen is lit on the side seen.
  if (dot(n, frame.eye.xyz - p) < 0.0) n = -n;
  int mode = kDrawMode >= 0 ? kDrawMode : int(pc.mode + 0.5);

  vec3 albedo = color;
  float roughness = 0.85;
  vec3 emissive = vec3(0.0);
  vec3 oreColour = vec3(0.0);

  if (mode == 1) {
    // Glowing things (flames, lamp glass, the collision view) light themselves.
    emissive = color * 2.5;
    albedo = vec3(0.0);
  } else if (mode == 3) {
    // Tool blades and heads: the material is laid on in the tool's own
    // space (the colour field holds the model-space position, the push value
    // the tool's turn as a quaternion), so the texture moves with the tool.
    vec3 qv = -pc.value.xyz;
    vec3 mn = n + 2.0 * cross(qv, cross(qv, n) + pc.value.w * n);
    vec3 an = abs(mn);
    vec2 uv = (an.y > an.x && an.y > an.z ? color.xz : (an.x > an.z ? color.zy : color.xy)) / max(pc.scale, 0.001);
    albedo = texture(materialColor, uv).rgb;
    roughness = texture(materialRoughness, uv).r;
  } else {
    // Rock: grain, faint strata and thin dark seams.
    vec3 stepped;
    float g = grainAndSteps(p * 1.3, 0.04, stepped);
    // Snow and ore lay their own colour over the rock's below, so only bare
    // rock pays for the strata and seams.
    if (mode != 4 && kind <= 3.0) {
      float strata = noise(vec3(p.x * 0.2, p.y * 3.0, p.z * 0.2));
      float seam = pow(1.0 - abs(2.0 * noise(p * 1.1 + 11.0) - 1.0), 28.0) * smoothstep(0.35, 0.6, noise(p * 0.4 + 3.0));
      albedo = color * (0.55 + 0.7 * g) * (0.9 + 0.2 * strata) * (1.0 - 0.45 * seam);
    }
    // Perturb the normal with the grain so lamplight rakes across the surface.
    vec3 grad = (stepped - g) / 0.04;
    n = normalize(n - (grad - dot(grad, n) * n) * 0.12);
    if (kGroundShown != 0 && mode == 0 && kind < 3.0 && pc.scale > 0.0 && p.y > -0.75 && n.y > 0.6) {
      // The town's ground, from its ground map (red paths, green yards, blue
      // hay; the map spans the world's x and z over twice its extent):
      // trodden earth on the paths, yards a little darker, dry grass round
      // the tussocks.
      vec4 ground = texture(groundMap, p.xz / (2.0 * pc.scale) + 0.5);
      albedo = mix(albedo, vec3(0.30, 0.25, 0.19) * (0.8 + 0.4 * g), clamp(ground.r * 1.6, 0.0, 1.0) * 0.8);
      albedo *= 1.0 - 0.2 * ground.g;
      albedo = mix(albedo, vec3(0.55, 0.48, 0.26) * (0.7 + 0.6 * g), ground.b * 0.7);
    }
    if (mode == 4) {
      // Snow: bright, fine-grained, a touch of blue in the shade.
      albedo = mix(vec3(0.78, 0.82, 0.9), vec3(0.95), g);
      roughness = 0.6;
    }
    if (kOreShown != 0 && kind > 3.0) {
      // Ore veins (5) and lumps (9): red is the ore's tint (0.2 coal, 0.6
      // iron, 1 ancient glass), green the shade (a vein's top 0 and its side
      // walls 0.5; a lump's face 1 or 0.75 on a coal slab's sides), blue the
      // richness. Richer ore is brighter and sparkles more.
      float tint = color.r;
      vec3 ore = tint < 0.4 ? vec3(0.035, 0.035, 0.04) : (tint < 0.8 ? vec3(0.42, 0.17, 0.09) : vec3(0.28, 0.62, 0.52));
      float faceShade = kind > 7.0 ? color.g : 1.0 - 0.6 * color.g;
      float rich = clamp(color.b, 0.0, 2.0);
      albedo = ore * faceShade * (0.85 + 0.3 * g) * (1.0 + 0.25 * rich);
      roughness = kind > 7.0 ? 0.2 : 0.35;
      float sparkle = step(0.93 - 0.04 * rich, hash(floor(p * 24.0)));
      emissive += (ore + 0.1) * sparkle * 0.05;
      oreColour = ore;
    }
    if (mode == 2) roughness = 0.4;
  }

  float glint;
  vec3 lit = shade(albedo, n, p, roughness, glint);
  lit += glint * (kOreShown != 0 && kind > 3.0 ? oreColour * 2.0 + 0.2 : vec3(0.25));
  lit += emissive;

  // Fog by distance, towards the fog colour (the cave's dark or the sky's haze).
  float d = length(frame.eye.xyz - p);
  float fogAmount = 1.0 - exp(-frame.fog.w * d);
  lit = mix(lit, frame.fog.rgb, clamp(fogAmount, 0.0, 1.0));

  // Gentle filmic curve: bright lamps roll off instead of clipping.
  lit = lit * (2.51 * lit + 0.03) / (lit * (2.43 * lit + 0.59) + 0.14);
  outColor = vec4(clamp(lit, 0.0, 1.0), 1.0);
}
