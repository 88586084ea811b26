// The simulated Mac against a world changed while it reads: folders swapped
// for links to outside (in one atomic exchange, over and over, from another
// thread) while images, Info.plists and icons are read and custom icons are
// written. Nothing from outside the world is ever read, nor written there.
#include "platform/sim/apps/bundles.h"
#include "platform/sim/apps/workspace.h"
#include "platform/sim/images/image.h"
#include "platform/sim/images/images.h"
#include "platform/sim/images/png.h"
#include "platform/sim/world/world.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <thread>

namespace nh::sim {
namespace {
namespace fs = std::filesystem;

std::string solidPng(int edge, std::uint8_t red) {
    Pixels p{edge, edge, {}};
    for (int i = 0; i < edge * edge; ++i) p.rgba.insert(p.rgba.end(), {red, 0, 0, 255});
    return encodePng(p).value();
}

// The red of an image's first pixel, 0 for none.
int redOf(const Image* image) {
    const auto* sim = dynamic_cast<const SimImage*>(image);
    const Pixels* p = sim ? sim->largest() : nullptr;
    return p ? int{p->rgba[0]} : 0;
}

constexpr std::uint8_t kInside = 10, kOutside = 200;

// A bundle with a custom icon, an icon file and an Info.plist, and a picture
// folder: the same inside the world and outside it, told apart by the red
// of their pictures and the bundle identifier.
void writeTree(const test::TempDir& t, const fs::path& at, std::uint8_t red, std::string_view identifier) {
    t.write(at / "Apps/A.app/Contents/Info.plist", test::infoPlistXml(identifier, "A"));
    t.write(at / "Apps/A.app/Contents/Resources/A.icns", test::icnsFile({{"ic07", solidPng(8, red)}}));
    t.write(at / "Apps/Plain.app/Contents/Info.plist", test::infoPlistXml(identifier, "A"));
    t.write(at / "Apps/Plain.app/Contents/Resources/A.icns", test::icnsFile({{"ic07", solidPng(8, red)}}));
    t.write(at / "Apps/A.app/Icon\r", solidPng(8, red));
    t.write(at / "Pictures/p.png", solidPng(8, red));
}

TEST(WorldRace, FoldersSwappedForLinksNeverLeadOutside) {
    test::TempDir t;
    writeTree(t, "root", kInside, "com.inside");
    writeTree(t, "outside", kOutside, "com.outside");
    const fs::path root = t.dir / "root";
    // Beside each folder, a link to its twin outside, exchanged with it.
    const fs::path swapped[] = {"Apps/A.app", "Apps/Plain.app", "Apps", "Pictures"};
    for (const fs::path& folder : swapped) {
        fs::path link = root / folder;
        link += ".swap";
        fs::create_directory_symlink(t.dir / "outside" / folder, link);
    }
    const auto exchange = [&](const fs::path& folder) {
        fs::path link = root / folder;
        link += ".swap";
        return ::renameat2(AT_FDCWD, (root / folder).c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
    };
    if (!exchange(swapped[0]) || !exchange(swapped[0])) GTEST_SKIP() << "no RENAME_EXCHANGE on this file system";

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (unsigned n = 0; !stop.load(std::memory_order_relaxed); ++n) exchange(swapped[n % std::size(swapped)]);
    });

    const World world(t.dir);
    SimBundles bundles(world);
    SimImages images(world);
    SimWorkspace workspace(world);
    const auto written = images.load("/Pictures/p.png");  // read before the swaps begin
    int inside = 0;
    for (int i = 0; i < 6000; ++i) {
        const auto image = images.load("/Pictures/p.png");
        EXPECT_NE(redOf(image.get()), kOutside) << "image, round " << i;
        if (redOf(image.get()) == kInside) ++inside;
        const auto bundle = bundles.open("/Apps/A.app");
        if (bundle) {
            EXPECT_NE(bundle->identifier(), "com.outside") << "Info.plist, round " << i;
        }
        for (const char* app : {"/Apps/A.app", "/Apps/Plain.app"})
            EXPECT_NE(redOf(workspace.icon(app).get()), kOutside) << "icon of " << app << ", round " << i;
        if (written) workspace.setIcon(written.get(), "/Apps/Plain.app");
        if (i % 2 == 1) workspace.setIcon(nullptr, "/Apps/Plain.app");
    }
    stop = true;
    swapper.join();
    EXPECT_GT(inside, 0) << "no image was read at all";
    // Nothing was written outside: the twin of the bundle given icons has
    // none, and no temporary file was left there.
    EXPECT_FALSE(fs::exists(t.dir / "outside/Apps/Plain.app/Icon\r"));
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir / "outside/Apps/Plain.app"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace nh::sim
