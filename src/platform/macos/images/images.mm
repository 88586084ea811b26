#include "platform/macos/backends.h"
#include "platform/macos/images/image.h"
#include "platform/macos/text.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <cstring>

namespace nh::macos {
namespace {

class MacImages final : public Images {
public:
    std::unique_ptr<Image> load(const std::string& path) override {
        NSString* file = nsPath(path);
        NSImage* image = file ? [[NSImage alloc] initWithContentsOfFile:file] : nil;
        if (!image) return nullptr;
        return std::make_unique<MacImage>(image);
    }

    std::unique_ptr<Canvas> canvas(int edge) override {
        // 8 bits per sample, RGBA meshed per pixel; the platform allocates the
        // pixels and works out the row and pixel sizes.
        NSBitmapImageRep* made = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                                                           pixelsWide:edge
                                                                           pixelsHigh:edge
                                                                        bitsPerSample:8
                                                                      samplesPerPixel:4
                                                                             hasAlpha:YES
                                                                             isPlanar:NO
                                                                       colorSpaceName:NSDeviceRGBColorSpace
                                                                          bytesPerRow:0
                                                                         bitsPerPixel:0];
        if (!made) return nullptr;
        // Tagged as sRGB, so that drawing converts the image's colours into
        // sRGB and the PNG says so: hosts show the colours as they are meant.
        NSBitmapImageRep* bitmap = [made bitmapImageRepByRetaggingWithColorSpace:[NSColorSpace sRGBColorSpace]];
        if (!bitmap) return nullptr;
        // The platform does not promise zeroed pixels: the canvas starts fully
        // transparent, whatever the memory held.
        if (unsigned char* pixels = bitmap.bitmapData)
            std::memset(pixels, 0, static_cast<std::size_t>(bitmap.bytesPerRow * bitmap.pixelsHigh));
        return std::make_unique<MacCanvas>(bitmap);
    }

    void draw(const Image& image, Canvas& canvas) override {
        const auto* source = dynamic_cast<const MacImage*>(&image);
        const auto* target = dynamic_cast<const MacCanvas*>(&canvas);
        if (!source || !target) return;
        const NSRect whole = NSMakeRect(0, 0, target->bitmap.pixelsWide, target->bitmap.pixelsHigh);
        // A canvas of our layout always has a context; should the platform
        // make none, nothing is drawn rather than drawing with no context.
        NSGraphicsContext* context = [NSGraphicsContext graphicsContextWithBitmapImageRep:target->bitmap];
        if (!context) return;
        // The thread's graphics state is saved and restored around the
        // drawing, so the context that was current is current again after it.
        [NSGraphicsContext saveGraphicsState];
        [NSGraphicsContext setCurrentContext:context];
        // Copied, not laid over: every pixel of the canvas becomes the
        // image's, its transparency included.
        [source->image drawInRect:whole fromRect:NSZeroRect operation:NSCompositingOperationCopy fraction:1.0];
        [NSGraphicsContext restoreGraphicsState];
    }

    std::optional<std::string> png(const Canvas& canvas) override {
        const auto* source = dynamic_cast<const MacCanvas*>(&canvas);
        if (!source) return std::nullopt;
        NSData* data = [source->bitmap representationUsingType:NSBitmapImageFileTypePNG properties:@{}];
        if (!data) return std::nullopt;
        return std::string(static_cast<const char*>(data.bytes), data.length);
    }
};

}  // namespace

Images& images() {
    static MacImages images;
    return images;
}

}  // namespace nh::macos
