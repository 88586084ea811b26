#pragma once

#include "platform/images.h"
#include "platform/sim/world/world.h"

namespace nh::sim {

// Images on the simulated Mac: files of the world's file system (PNG, JPEG,
// .icns with PNG members), drawn with stb_image_resize, encoded with libspng.
class SimImages final : public Images {
public:
    explicit SimImages(const World& world) : world_(world) {}

    // Canvases are at most 4096 pixels each way.
    static constexpr int kMaxCanvasEdge = 4096;

    std::unique_ptr<Image> load(const std::string& path) override;
    std::unique_ptr<Canvas> canvas(int edge) override;
    void draw(const Image& image, Canvas& canvas) override;
    std::optional<std::string> png(const Canvas& canvas) override;

private:
    const World& world_;
};

}  // namespace nh::sim
