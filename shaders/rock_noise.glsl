// The rock's lattice noise: hash() of a lattice corner, noise() trilinear
// between the corner hashes of a cell, grain() three octaves of it, and
// grainAndSteps() the grain with its steps along each axis for the
// perturbed normal. Corners that share coordinates share their work here;
// the values are the ones the corner-by-corner definition gives, to the bit.

float hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

// hash() in two halves, for corners that share coordinates: each coordinate
// is taken to fract(c * 0.3183099 + offset) * 17 once (hashAxes), and the
// corner's value is fract(x y z (x + y + z)) from x * y and x + y, which the
// corners along z share, and z. The products and sums are the very ones
// hash() works out, in its order, so the values are the same to the bit.
vec3 hashAxes(vec3 c) {
  return fract(c * 0.3183099 + vec3(0.1, 0.2, 0.3)) * 17.0;
}

float hashCorner(float xy, float sumXY, float z) {
  return fract(xy * z * (sumXY + z));
}

// The value noise of x: trilinear between the hashes of its cell's corners,
// smoothly weighted.
float noise(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  vec3 lo = hashAxes(i), hi = hashAxes(i + 1.0);
  float xy00 = lo.x * lo.y, xy10 = hi.x * lo.y, xy01 = lo.x * hi.y, xy11 = hi.x * hi.y;
  float s00 = lo.x + lo.y, s10 = hi.x + lo.y, s01 = lo.x + hi.y, s11 = hi.x + hi.y;
  float a00 = mix(hashCorner(xy00, s00, lo.z), hashCorner(xy10, s10, lo.z), f.x);
  float a10 = mix(hashCorner(xy01, s01, lo.z), hashCorner(xy11, s11, lo.z), f.x);
  float a01 = mix(hashCorner(xy00, s00, hi.z), hashCorner(xy10, s10, hi.z), f.x);
  float a11 = mix(hashCorner(xy01, s01, hi.z), hashCorner(xy11, s11, hi.z), f.x);
  return mix(mix(a00, a10, f.y), mix(a01, a11, f.y), f.z);
}

float grain(vec3 p) {
  return noise(p * 3.1) * 0.5 + noise(p * 7.3) * 0.3 + noise(p * 17.0) * 0.2;
}

// noise(x), and in `stepped` noise at x with one coordinate at a time taken
// to `moved` (at most one cell on). A step stays in x's cell or goes one
// cell on, so its corners are x's own or one layer further, and of the
// trilinear mix it shares with noise(x) what lies before the stepped axis is
// mixed in: the same hashes and mixes give the values noise() would.
float noiseAndSteps(vec3 x, vec3 moved, out vec3 stepped) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  vec3 j = floor(moved);
  vec3 g = fract(moved);
  g = g * g * (3.0 - 2.0 * g);
  vec3 lo = hashAxes(i), hi = hashAxes(i + 1.0), on = hashAxes(j + 1.0);
  float xy00 = lo.x * lo.y, xy10 = hi.x * lo.y, xy01 = lo.x * hi.y, xy11 = hi.x * hi.y;
  float s00 = lo.x + lo.y, s10 = hi.x + lo.y, s01 = lo.x + hi.y, s11 = hi.x + hi.y;
  // h[x][y][z] of x's cell.
  float h000 = hashCorner(xy00, s00, lo.z), h100 = hashCorner(xy10, s10, lo.z);
  float h010 = hashCorner(xy01, s01, lo.z), h110 = hashCorner(xy11, s11, lo.z);
  float h001 = hashCorner(xy00, s00, hi.z), h101 = hashCorner(xy10, s10, hi.z);
  float h011 = hashCorner(xy01, s01, hi.z), h111 = hashCorner(xy11, s11, hi.z);
  // Mixed along x (a[y][z]), then along y (b[z]).
  float a00 = mix(h000, h100, f.x), a10 = mix(h010, h110, f.x), a01 = mix(h001, h101, f.x), a11 = mix(h011, h111, f.x);
  float b0 = mix(a00, a10, f.y), b1 = mix(a01, a11, f.y);
  float n = mix(b0, b1, f.z);

  // Along x: the near corners are x's far ones when the step leaves the cell.
  bool onward = j.x != i.x;
  {
    float xy0 = on.x * lo.y, xy1 = on.x * hi.y, s0 = on.x + lo.y, s1 = on.x + hi.y;
    float c00 = mix(onward ? h100 : h000, hashCorner(xy0, s0, lo.z), g.x);
    float c10 = mix(onward ? h110 : h010, hashCorner(xy1, s1, lo.z), g.x);
    float c01 = mix(onward ? h101 : h001, hashCorner(xy0, s0, hi.z), g.x);
    float c11 = mix(onward ? h111 : h011, hashCorner(xy1, s1, hi.z), g.x);
    stepped.x = mix(mix(c00, c10, f.y), mix(c01, c11, f.y), f.z);
  }
  // Along y: the near side's mixes along x are x's own.
  onward = j.y != i.y;
  {
    float xy0 = lo.x * on.y, xy1 = hi.x * on.y, s0 = lo.x + on.y, s1 = hi.x + on.y;
    float c0 = mix(hashCorner(xy0, s0, lo.z), hashCorner(xy1, s1, lo.z), f.x);
    float c1 = mix(hashCorner(xy0, s0, hi.z), hashCorner(xy1, s1, hi.z), f.x);
    stepped.y = mix(mix(onward ? a10 : a00, c0, g.y), mix(onward ? a11 : a01, c1, g.y), f.z);
  }
  // Along z: the near side's mixes along x and y are x's own.
  onward = j.z != i.z;
  {
    float c0 = mix(hashCorner(xy00, s00, on.z), hashCorner(xy10, s10, on.z), f.x);
    float c1 = mix(hashCorner(xy01, s01, on.z), hashCorner(xy11, s11, on.z), f.x);
    stepped.z = mix(onward ? b1 : b0, mix(c0, c1, f.y), g.z);
  }
  return n;
}

// grain(q), and in `stepped` grain at q moved by `step` along each axis in
// turn, each as grain() would give it.
float grainAndSteps(vec3 q, float step, out vec3 stepped) {
  vec3 moved = q + vec3(step);
  vec3 s1, s2, s3;
  float n1 = noiseAndSteps(q * 3.1, moved * 3.1, s1);
  float n2 = noiseAndSteps(q * 7.3, moved * 7.3, s2);
  float n3 = noiseAndSteps(q * 17.0, moved * 17.0, s3);
  stepped = vec3(s1.x * 0.5 + s2.x * 0.3 + s3.x * 0.2, s1.y * 0.5 + s2.y * 0.3 + s3.y * 0.2, s1.z * 0.5 + s2.z * 0.3 + s3.z * 0.2);
  return n1 * 0.5 + n2 * 0.3 + n3 * 0.2;
}
