#include "fakes/fake_images.h"

namespace nh::test {

std::unique_ptr<Image> FakeImages::load(const std::string& path) {
    loaded.push_back(path);
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    return std::make_unique<FakeImage>(it->second);
}

std::unique_ptr<Canvas> FakeImages::canvas(int edge) {
    canvases.push_back(edge);
    if (canvasFails) return nullptr;
    return std::make_unique<FakeCanvas>(edge);
}

void FakeImages::draw(const Image& image, Canvas& canvas) {
    ++draws;
    static_cast<FakeCanvas&>(canvas).drawn.push_back(static_cast<const FakeImage&>(image).name);
}

std::optional<std::string> FakeImages::png(const Canvas& canvas) {
    if (pngFails) return std::nullopt;
    const auto& c = static_cast<const FakeCanvas&>(canvas);
    std::string text = "png:" + std::to_string(c.edge) + ":";
    for (std::size_t i = 0; i < c.drawn.size(); ++i) text += (i ? "," : "") + c.drawn[i];
    return text;
}

}  // namespace nh::test
