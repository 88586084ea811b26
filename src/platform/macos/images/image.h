#pragma once

// The platform's images and canvases, shared by the workspace (icons, custom
// icons) and the image service. Included only by the backend's .mm files.

#include "platform/image.h"

#import <AppKit/AppKit.h>

namespace nh::macos {

class MacImage final : public Image {
public:
    explicit MacImage(NSImage* image) : image(image) {}
    NSImage* const image;
};

class MacCanvas final : public Canvas {
public:
    explicit MacCanvas(NSBitmapImageRep* bitmap) : bitmap(bitmap) {}
    NSBitmapImageRep* const bitmap;
};

}  // namespace nh::macos
