#pragma once

#include "platform/images.h"

#include <map>
#include <string>
#include <vector>

namespace nh::test {

// An image known by name.
struct FakeImage : Image {
    explicit FakeImage(std::string n) : name(std::move(n)) {}
    std::string name;
};

struct FakeCanvas : Canvas {
    explicit FakeCanvas(int e) : edge(e) {}
    int edge;
    std::vector<std::string> drawn;  // names of the images drawn into it
};

// Images by file path; records every call. The PNG of a canvas is the text
// "png:<edge>:<names drawn, comma-separated>".
struct FakeImages : Images {
    std::map<std::string, std::string> files;  // loadable files: path -> image name
    bool canvasFails = false;
    bool pngFails = false;
    std::vector<std::string> loaded;  // every path load() was asked for
    std::vector<int> canvases;        // every edge canvas() was asked for
    int draws = 0;

    std::unique_ptr<Image> load(const std::string& path) override;
    std::unique_ptr<Canvas> canvas(int edge) override;
    void draw(const Image& image, Canvas& canvas) override;
    std::optional<std::string> png(const Canvas& canvas) override;
};

}  // namespace nh::test
