// The rock's lattice noise as it is defined, corner by corner: every value
// noise is its cell's eight corner hashes mixed trilinearly, and the steps
// of the grain for the perturbed normal are the grain itself, taken again
// at the moved points. Built in place of shaders/rock_noise.glsl into a copy
// of world.frag, for the render tests to hold the shipped picture against.

float hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

float noise(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y),
             f.z);
}

float grain(vec3 p) {
  return noise(p * 3.1) * 0.5 + noise(p * 7.3) * 0.3 + noise(p * 17.0) * 0.2;
}

float grainAndSteps(vec3 q, float step, out vec3 stepped) {
  stepped = vec3(grain(q + vec3(step, 0.0, 0.0)), grain(q + vec3(0.0, step, 0.0)), grain(q + vec3(0.0, 0.0, step)));
  return grain(q);
}
