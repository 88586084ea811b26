#include "platform/sim/calendar/colors.h"

#include "base/hex.h"

namespace nh::sim {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::unique_ptr<const SrgbColor> parseColorText(std::string_view text) {
    text = trimmed(text);
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return nullptr;
    std::array<double, 4> rgba{0, 0, 0, 1};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int hi = hexDigitValue(text[1 + 2 * i]);
        const int lo = hexDigitValue(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return nullptr;
        rgba[i] = (hi * 16 + lo) / 255.0;
    }
    return std::make_unique<SrgbColor>(rgba);
}

std::unique_ptr<const Color> SimColors::convertToSrgb(const Color& color) {
    const auto* srgb = dynamic_cast<const SrgbColor*>(&color);
    if (!srgb) return nullptr;
    return std::make_unique<SrgbColor>(*srgb);
}

std::optional<std::span<const double>> SimColors::components(const Color& color) {
    const auto* srgb = dynamic_cast<const SrgbColor*>(&color);
    if (!srgb) return std::nullopt;
    return srgb->components();
}

}  // namespace nh::sim
