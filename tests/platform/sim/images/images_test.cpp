// The simulated image loader, drawing and PNG encoding.
#include "platform/sim/images/drawing.h"
#include "platform/sim/images/icns.h"
#include "platform/sim/images/image_file.h"
#include "platform/sim/images/images.h"
#include "platform/sim/images/jpeg.h"
#include "platform/sim/images/png.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <stb_image_write.h>
#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace nh::sim {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

Pixels solid(int width, int height, Rgba colour) {
    Pixels p{width, height, {}};
    for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), colour.begin(), colour.end());
    return p;
}

Rgba at(const Pixels& p, int x, int y) {
    const std::uint8_t* q = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
    return {q[0], q[1], q[2], q[3]};
}

std::string png(const Pixels& p) { return encodePng(p).value(); }

// A PNG whose header declares `width` × `height`, with a sound CRC, and the
// image data of a 1 × 1 PNG.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    return test::withPngSize(png(solid(1, 1, {1, 2, 3, 4})), width, height);
}

std::string corpusFile(const char* name) {
    std::ifstream in(std::string(NATIVE_HELPER_SOURCE_DIR) + "/fuzz/corpus/image/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pngChunk(std::string_view type, std::string_view data) {
    const std::string body = std::string(type) + std::string(data);
    return test::bigEndian(static_cast<std::uint32_t>(data.size())) + body + test::bigEndian(test::crc32(body));
}

// A PNG of `edge` × `edge` transparent pixels whose image data ends a row
// short: a decoder finds out at the last row.
std::string pngOneRowShort(int edge) {
    return test::withPngSize(png(solid(edge, edge - 1, {0, 0, 0, 0})), edge, edge);
}

// A JPEG of `edge` × `edge` pixels, progressive (ten scans) when asked.
std::string turboJpeg(int edge, bool progressive) {
    const Pixels p = solid(edge, edge, {200, 30, 40, 255});
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, p.rgba.data(), edge, 0, edge, TJPF_RGBA, &out, &size, TJSAMP_420, 90,
                progressive ? TJFLAG_PROGRESSIVE : 0);
    std::string jpeg(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

std::string written(void (*write)(std::string&, const Pixels&), const Pixels& p) {
    std::string out;
    write(out, p);
    return out;
}

void appendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
void writeJpeg(std::string& out, const Pixels& p) {
    stbi_write_jpg_to_func(appendTo, &out, p.width, p.height, 4, p.rgba.data(), 95);
}
void writeBmp(std::string& out, const Pixels& p) {
    stbi_write_bmp_to_func(appendTo, &out, p.width, p.height, 4, p.rgba.data());
}

TEST(SimImages, PngRoundTripsAndJpegDecodes) {
    Pixels p = solid(3, 2, {10, 20, 30, 255});
    p.rgba[4 * 4 + 3] = 0;  // one transparent pixel
    const auto decoded = decodePng(png(p));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba, p.rgba);
    EXPECT_EQ(pngSize(png(p))->width, 3);

    const auto jpeg = imageFromBytes(written(writeJpeg, solid(8, 8, {200, 30, 40, 255})));
    ASSERT_TRUE(jpeg);
    const Pixels* pixels = jpeg->largest();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 8);
    const Rgba c = at(*pixels, 4, 4);
    EXPECT_NEAR(c[0], 200, 8);
    EXPECT_NEAR(c[1], 30, 8);
    EXPECT_EQ(c[3], 255);
}

TEST(SimImages, RefusesWhatIsNoImageOrTooLarge) {
    const std::string good = png(solid(4, 4, {1, 2, 3, 255}));
    std::string corrupt = good;
    corrupt[corrupt.size() - 20] ^= 0x55;  // inside the image data
    const std::string sofHuge = std::string("\xff\xd8\xff\xc0\x00\x0b\x08\xfd\xe8\xfd\xe8\x01\x01\x11\x00", 15);
    const std::string jpeg = written(writeJpeg, solid(16, 16, {200, 30, 40, 255}));
    // A JPEG (found by fuzzing) whose decoding by stb_image read past the end of the file.
    std::ifstream in(std::string(NATIVE_HELPER_SOURCE_DIR) + "/fuzz/corpus/image/regression-jpeg-overread.jpg",
                     std::ios::binary);
    const std::string overread((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(overread.empty());
    const std::pair<const char*, std::string> cases[] = {
        {"a JPEG cut short", jpeg.substr(0, jpeg.size() * 2 / 3)},
        {"a JPEG with broken data", overread},
        {"empty", ""},
        {"text", "just some notes"},
        {"a BMP (stb could read it)", written(writeBmp, solid(2, 2, {1, 2, 3, 255}))},
        {"a GIF header", "GIF89a\x01\x00\x01\x00"},
        {"a truncated PNG", good.substr(0, good.size() / 2)},
        {"a PNG with broken data", corrupt},
        {"a PNG declaring 100000 x 100000", pngDeclaring(100000, 100000)},
        {"a PNG declaring 16384 x 16384", pngDeclaring(16384, 16384)},
        {"a JPEG declaring 65000 x 65000", sofHuge},
        {"an icon file without PNG members", test::icnsFile({{"TOC ", "xxxx"}, {"it32", std::string(100, '\0')}})},
        {"an icon file with a huge member length", "icns" + test::bigEndian(40) + "ic07" + test::bigEndian(0xffffffffu) + good},
        {"an icon file whose member has length 0", "icns" + test::bigEndian(40) + "ic07" + test::bigEndian(0) + good},
        {"an icon file declaring 4 bytes", "icns" + test::bigEndian(4) + "ic07" + test::bigEndian(8 + good.size()) + good},
        {"an icon file whose PNG member is too large", test::icnsFile({{"ic10", pngDeclaring(20000, 20000)}})},
    };
    for (const auto& [what, bytes] : cases) EXPECT_EQ(imageFromBytes(bytes), nullptr) << what;
}

TEST(SimImages, IconFilesDrawTheirBestPngMember) {
    Pixels broken = solid(256, 256, {0, 0, 0, 255});
    std::string brokenPng = png(broken);
    brokenPng[brokenPng.size() - 20] ^= 0x55;
    const auto image = imageFromBytes(test::icnsFile({{"TOC ", "table"},
                                            {"ic11", png(solid(16, 16, {255, 0, 0, 255}))},
                                            {"ic14", brokenPng},
                                            {"ic12", png(solid(64, 64, {0, 255, 0, 255}))},
                                            {"ic07", png(solid(128, 128, {0, 0, 255, 255}))},
                                            {"is32", std::string(50, '\0')}}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->representations().size(), 4u);
    auto colourFor = [&](int edge) {
        const Pixels* p = image->pixelsFor(edge);
        return p ? at(*p, 0, 0) : Rgba{};
    };
    EXPECT_EQ(colourFor(8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(colourFor(32), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(colourFor(100), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(colourFor(200), (Rgba{0, 0, 255, 255}));  // the 256 member does not decode
    EXPECT_EQ(image->largest()->width, 128);
}

TEST(SimImages, PngsAreDecodedWithoutTheirAncillaryChunks) {
    // Compressed text and a colour profile that each inflate to 16 MiB.
    const auto bombs = decodePng(corpusFile("regression-png-compressed-chunks.png"));
    ASSERT_TRUE(bombs);
    EXPECT_EQ(bombs->rgba, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xff}));
    // Compressed chunks that do not even inflate are not looked at; the
    // palette's transparency (tRNS) still counts.
    const std::string palette = corpusFile("palette-trns.png");
    const auto expected = decodePng(palette);
    ASSERT_TRUE(expected);
    const std::string junk = pngChunk("iCCP", std::string("icc\0\0not zlib", 13)) +
                             pngChunk("zTXt", std::string("Comment\0\0not zlib", 17)) + pngChunk("tEXt", "k");
    std::string withJunk = palette;
    withJunk.insert(33, junk);  // after the header
    withJunk.insert(withJunk.size() - 12, pngChunk("iTXt", std::string("k\0\1\0\0\0not zlib", 13)));
    const auto decoded = decodePng(withJunk);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba, expected->rgba);
    // A broken critical chunk still breaks the file.
    EXPECT_FALSE(decodePng(palette.substr(0, 33) + pngChunk("ABCD", "x") + palette.substr(33)));
}

TEST(SimImages, JpegScansAreBoundedByTheirWork) {
    // 64 scans over a picture of 4096 × 4096 (a 36 KB file that took 0.7 s):
    // more than 32 passes over the largest size.
    std::ifstream in(std::string(NATIVE_HELPER_SOURCE_DIR) + "/tests/data/images/progressive-4096-64-scans.jpg",
                     std::ios::binary);
    const std::string manyScans((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(manyScans.empty());
    EXPECT_EQ(decodeJpeg(manyScans), std::nullopt);
    // As many scans over 64 × 64 pixels are cheap.
    EXPECT_TRUE(decodeJpeg(corpusFile("progressive-64-scans.jpg")));
    for (bool progressive : {false, true}) {
        const auto jpeg = decodeJpeg(turboJpeg(256, progressive));
        ASSERT_TRUE(jpeg) << progressive;
        EXPECT_NEAR(at(*jpeg, 100, 100)[0], 200, 8);
    }
}

TEST(SimImages, AnImageDecodesMembersWithinABudget) {
    // Members of 2000 × 2000 that fail at their last row use up 4,000,000
    // pixels of the 2^24 each; a sound one that does not fit what is left is
    // not decoded, a smaller one still is.
    const std::string broken = pngOneRowShort(2000);
    const std::string green = png(solid(2048, 2048, {0, 255, 0, 255}));
    const std::string red = png(solid(16, 16, {255, 0, 0, 255}));
    const auto three = imageFromBytes(
        test::icnsFile({{"ic10", broken}, {"ic10", broken}, {"ic10", broken}, {"ic10", green}, {"ic04", red}}));
    ASSERT_TRUE(three);
    ASSERT_TRUE(three->largest());
    EXPECT_EQ(at(*three->largest(), 0, 0), (Rgba{0, 255, 0, 255}));
    const auto four = imageFromBytes(
        test::icnsFile({{"ic10", broken}, {"ic10", broken}, {"ic10", broken}, {"ic10", broken}, {"ic10", green}, {"ic04", red}}));
    ASSERT_TRUE(four);
    ASSERT_TRUE(four->pixelsFor(1024));
    EXPECT_EQ(at(*four->pixelsFor(1024), 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(four->largest()->width, 16);  // the budget is spent for the image's life
}

TEST(SimImages, DrawingScalesIntoTheWholeCanvasWithoutDarkFringes) {
    // A red square on a transparent (black) ground: shrunk, the soft edge
    // stays red and only its alpha falls.
    Pixels image = solid(64, 64, {0, 0, 0, 0});
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x) std::copy_n(Rgba{255, 0, 0, 255}.begin(), 4, &image.rgba[(y * 64 + x) * 4]);
    Pixels canvas = solid(8, 8, {0, 0, 0, 0});
    drawScaled(image, canvas);
    EXPECT_EQ(at(canvas, 0, 0)[3], 0);
    EXPECT_GE(at(canvas, 4, 4)[0], 250);
    EXPECT_GE(at(canvas, 4, 4)[3], 250);
    const Rgba edge = at(canvas, 2, 4);
    EXPECT_GT(edge[3], 0);
    EXPECT_LT(edge[3], 255);
    EXPECT_GT(edge[0], 240) << "colour darkened by transparent neighbours";

    // Composited over what is there: a half-transparent white over opaque blue.
    Pixels over = solid(8, 8, {0, 0, 255, 255});
    drawScaled(solid(2, 2, {255, 255, 255, 128}), over);
    const Rgba mixed = at(over, 3, 3);
    EXPECT_NEAR(mixed[0], 128, 2);
    EXPECT_NEAR(mixed[2], 255, 1);
    EXPECT_EQ(mixed[3], 255);
}

TEST(SimImages, CanvasesLoadingAndEncodingThroughTheSeam) {
    test::TempDir t;
    t.write("root/Users/me/red.png", png(solid(4, 4, {255, 0, 0, 255})));
    t.write("outside.png", png(solid(4, 4, {255, 0, 0, 255})));
    std::filesystem::create_directory_symlink(t.dir, t.dir / "root/Users/me/up");
    const World world(t.dir);
    SimImages images(world);

    EXPECT_TRUE(images.load("/Users/me/red.png"));
    EXPECT_TRUE(images.load("/../Users/me/red.png"));
    EXPECT_FALSE(images.load("/Users/me/up/outside.png"));
    EXPECT_FALSE(images.load("Users/me/red.png"));
    EXPECT_FALSE(images.load("/Users/me/missing.png"));
    EXPECT_FALSE(images.load("/Users/me"));

    EXPECT_FALSE(images.canvas(0));
    EXPECT_FALSE(images.canvas(SimImages::kMaxCanvasEdge + 1));
    auto canvas = images.canvas(32);
    ASSERT_TRUE(canvas);
    images.draw(*images.load("/Users/me/red.png"), *canvas);
    const auto decoded = decodePng(images.png(*canvas).value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 32);
    EXPECT_EQ(decoded->height, 32);
    EXPECT_EQ(at(*decoded, 31, 31), (Rgba{255, 0, 0, 255}));
}

}  // namespace
}  // namespace nh::sim
