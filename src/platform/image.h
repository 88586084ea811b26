#pragma once

namespace nh {

// An image as the platform holds it (possibly several representations of one
// picture at different sizes). Opaque above the seams: the logic only passes
// it from one platform call to another.
class Image {
public:
    virtual ~Image() = default;
};

// A blank square bitmap to draw into: 8 bits per sample, red, green, blue and
// alpha meshed per pixel, in device RGB. Opaque above the seams.
class Canvas {
public:
    virtual ~Canvas() = default;
};

}  // namespace nh
