#pragma once

#include "platform/image.h"

#include <memory>
#include <optional>
#include <string>

namespace nh {

// Loading, drawing and encoding images.
class Images {
public:
    virtual ~Images() = default;

    // The image in the file at `path`, or none when the file cannot be read
    // as an image.
    virtual std::unique_ptr<Image> load(const std::string& path) = 0;

    // A blank canvas `edge` pixels wide and high, every pixel fully
    // transparent, in sRGB; or none when the platform cannot make one.
    virtual std::unique_ptr<Canvas> canvas(int edge) = 0;

    // Draws the whole image scaled to fill the whole canvas, at full opacity:
    // on a blank canvas, the canvas then holds the image, its transparency
    // included. Leaves no drawing state behind.
    virtual void draw(const Image& image, Canvas& canvas) = 0;

    // The canvas encoded as a PNG file with the encoder's default settings,
    // tagged as sRGB (an sRGB chunk or the sRGB profile), or none.
    virtual std::optional<std::string> png(const Canvas& canvas) = 0;
};

}  // namespace nh
