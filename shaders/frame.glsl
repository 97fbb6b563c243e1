// The frame's uniform block (set 0, binding 0) and the 112-byte push block
// shared by the scene pipelines. Offsets match render::FrameUniforms and
// render::PushBlock byte for byte.
layout(std140, set = 0, binding = 0) uniform Frame {
  mat4 zeroMatrix;
  mat4 inverseViewProj;
  vec4 eye;
  vec4 lightDirection;   // towards the sun or moon
  vec4 lightColor;       // rgb, night factor
  vec4 skyAmbient;       // rgb, day factor
  vec4 fog;              // rgb, density per metre
  vec4 zenith;           // rgb, star visibility
  vec4 horizon;
  vec4 sunDirection;     // xyz, visibility
  vec4 moonDirection;
  vec4 openAir;          // 6 or 1, open-air factor, 120, 0.3
  vec4 spotPosition[8];  // xyz, intensity
  vec4 spotDirection[8]; // unit xyz, cone cosine
  vec4 occupancyOrigin;
  vec4 occupancySize;
  vec4 ownLamp;          // position, 1 when the local lamp is lit
  vec4 lampParams;       // headlamp reach, time mod 600, glass caustics
  vec4 reserved[12];
  vec4 caveAmbient;      // 0, rgb
  vec4 spotColor[8];     // rgb, start distance
  vec4 pointPosition[8]; // xyz, intensity
  vec4 pointColor[8];    // rgb, reach
  vec4 lightBounds;
  vec4 skyRotation[3];
  vec4 skySizes;
  vec4 milkyWay;
  vec4 planets[6];
} frame;

// Passes with a push block of their own (the mountains) define
// FRAME_OWN_PUSH before including this file.
#ifndef FRAME_OWN_PUSH
layout(push_constant) uniform Push {
  mat4 viewProj;
  vec4 eye;
  float time;
  float mode;   // 0 lit, 1 glow, 2 guardian, 3 prop range, 4 snow
  float props;  // 1 in the props region
  float scale;  // ground-map extent, or the material's tile size for props
  vec4 value;   // per-draw value
} pc;
#endif
