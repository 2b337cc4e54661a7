#version 440

// A texture (a content's layer, or a picture's own) cut to a rounded
// rectangle of the item's size. The corners are worked out here rather than
// read from a second, mask layer. `crop` is the part of the texture the item
// shows (x, y, width, height, from 0 to 1).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float radius;
    vec4 crop;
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
    fragColor = texture(source, crop.xy + qt_TexCoord0 * crop.zw) * (edge * qt_Opacity);
}
