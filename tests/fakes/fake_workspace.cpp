#include "fakes/fake_workspace.h"

#include "fakes/fake_images.h"

namespace nh::test {
namespace {

std::optional<std::string> lookUp(const std::map<std::string, std::string>& table, const std::string& key) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<std::string> FakeWorkspace::applicationPath(const std::string& bundleIdentifier) {
    askedBundleIds.push_back(bundleIdentifier);
    return lookUp(applications, bundleIdentifier);
}

std::optional<std::string> FakeWorkspace::applicationPathToOpen(const std::string& url) {
    askedUrls.push_back(url);
    return lookUp(urlHandlers, url);
}

std::optional<std::string> FakeWorkspace::urlScheme(const std::string& text) {
    askedSchemes.push_back(text);
    return lookUp(urlSchemes, text);
}

std::unique_ptr<Image> FakeWorkspace::icon(const std::string& path) {
    askedIcons.push_back(path);
    return std::make_unique<FakeImage>(lookUp(icons, path).value_or("generic"));
}

bool FakeWorkspace::setIcon(const Image* image, const std::string& path) {
    setIconCalls.push_back({image ? std::optional(static_cast<const FakeImage*>(image)->name) : std::nullopt, path});
    return setIconAnswer;
}

bool FakeWorkspace::fileExists(const std::string& path) {
    askedExists.push_back(path);
    return existing.count(path) > 0;
}

}  // namespace nh::test
