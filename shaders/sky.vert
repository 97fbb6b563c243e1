#version 450
// A full-screen triangle at the far plane; the fragment shader turns each
// pixel back into a view direction.
layout(location = 0) out vec2 ndc;
// Every pipeline that shares depth must compute the same depth for the same
// vertex: no fused or reordered arithmetic in the position. (An invariant
// decoration on the gl_PerVertex member says the same but is refused by the
// validation layer this game is tested with.)
precise gl_Position;

void main() {
  vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2) * 2.0 - 1.0;
  ndc = p;
  gl_Position = vec4(p, 0.99999, 1.0);
}
