#version 450
// A soft point of light for each star, added over the sky.
layout(location = 0) in vec3 starColor;
layout(location = 1) in vec2 corner;
layout(location = 0) out vec4 outColor;

void main() {
  float r = dot(corner, corner);
  float a = exp(-r * 6.0);
  outColor = vec4(starColor * a, a);
}
