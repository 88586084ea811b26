#pragma once

#include "platform/workspace.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace nh::test {

// A workspace given as tables; records what it is asked. Icons are
// FakeImages named by the `icons` table, "generic" for any other path.
struct FakeWorkspace : Workspace {
    std::map<std::string, std::string> applications;  // bundle identifier -> path
    std::map<std::string, std::string> urlHandlers;   // URL -> path of the application opening it
    std::map<std::string, std::string> urlSchemes;    // URL text -> the scheme parsed; other texts do not parse
    std::map<std::string, std::string> icons;         // path -> icon name
    std::set<std::string> existing;                   // paths at which something exists
    std::vector<RunningApplication> running;
    bool setIconAnswer = true;

    struct SetIconCall {
        std::optional<std::string> image;  // the image's name, none for a removal
        std::string path;
        bool operator==(const SetIconCall&) const = default;
    };
    std::vector<std::string> askedBundleIds, askedUrls, askedSchemes, askedIcons, askedExists;
    std::vector<SetIconCall> setIconCalls;

    std::optional<std::string> applicationPath(const std::string& bundleIdentifier) override;
    std::optional<std::string> applicationPathToOpen(const std::string& url) override;
    std::optional<std::string> urlScheme(const std::string& text) override;
    std::unique_ptr<Image> icon(const std::string& path) override;
    std::vector<RunningApplication> runningApplications() override { return running; }
    bool setIcon(const Image* image, const std::string& path) override;
    bool fileExists(const std::string& path) override;
};

}  // namespace nh::test
