#include "platform_e2e/machine.h"

#include <ApplicationServices/ApplicationServices.h>
#include <sys/sysctl.h>

#include <array>

namespace nh::e2e {

std::optional<std::string> runningMacOsVersion() {
    std::array<char, 64> version{};
    std::size_t size = version.size();
    if (sysctlbyname("kern.osproductversion", version.data(), &size, nullptr, 0) != 0) return std::nullopt;
    return std::string(version.data());
}

std::optional<bool> accessibilityTrusted() { return AXIsProcessTrusted(); }

}  // namespace nh::e2e
