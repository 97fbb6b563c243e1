#version 450
// A soft point of light, added over the sky.
layout(location = 0) in vec3 starColour;
layout(location = 1) in vec2 corner;
layout(location = 0) out vec4 outColor;

void main() {
  float a = exp(-dot(corner, corner) * 2.5);
  outColor = vec4(starColour * a, 0.0);
}
