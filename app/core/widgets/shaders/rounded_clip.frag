#version 440

// The content's layer, cut to a rounded rectangle of the item's size. The
// corners are worked out here rather than read from a second, mask layer.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float radius;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 half_size = 0.5 * size;
    float r = min(radius, min(half_size.x, half_size.y));
    vec2 q = abs(qt_TexCoord0 * size - half_size) - (half_size - vec2(r));
    // Distance outside the rounded edge, in item units; fwidth turns it into
    // pixels so the edge is one device pixel soft at any scale.
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float edge = clamp(0.5 - d / max(fwidth(d), 1e-4), 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * (edge * qt_Opacity);
}
