#include "platform/macos/backends.h"
#include "platform/macos/images/image.h"
#include "platform/macos/text.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

namespace nh::macos {
namespace {

static_assert(static_cast<NSInteger>(ActivationPolicy::prohibited) == NSApplicationActivationPolicyProhibited &&
              static_cast<NSInteger>(ActivationPolicy::accessory) == NSApplicationActivationPolicyAccessory);

class MacWorkspace final : public Workspace {
public:
    std::optional<std::string> applicationPath(const std::string& bundleIdentifier) override {
        NSString* identifier = nsString(bundleIdentifier);
        if (!identifier) return std::nullopt;
        NSURL* application = [[NSWorkspace sharedWorkspace] URLForApplicationWithBundleIdentifier:identifier];
        return optionalUtf8(application.path);
    }

    std::optional<std::string> applicationPathToOpen(const std::string& url) override {
        NSString* text = nsString(url);
        NSURL* parsed = text ? [NSURL URLWithString:text] : nil;
        if (!parsed) return std::nullopt;
        NSURL* application = [[NSWorkspace sharedWorkspace] URLForApplicationToOpenURL:parsed];
        return optionalUtf8(application.path);
    }

    std::optional<std::string> urlScheme(const std::string& text) override {
        // Linked against the macOS 14 SDK or later, URLWithString: encodes
        // characters that a URL may not hold on macOS 14 and later, and
        // refuses such a text before.
        NSString* string = nsString(text);
        NSURL* url = string ? [NSURL URLWithString:string] : nil;
        return optionalUtf8(url.scheme);
    }

    std::unique_ptr<Image> icon(const std::string& path) override {
        NSString* file = nsPath(path);
        if (!file) return nullptr;
        return std::make_unique<MacImage>([[NSWorkspace sharedWorkspace] iconForFile:file]);
    }

    std::vector<RunningApplication> runningApplications() override {
        NSArray<NSRunningApplication*>* running = [NSWorkspace sharedWorkspace].runningApplications;
        std::vector<RunningApplication> applications;
        applications.reserve(running.count);
        for (NSRunningApplication* application in running)
            applications.push_back(RunningApplication{
                optionalUtf8(application.bundleIdentifier), application.processIdentifier,
                optionalUtf8(application.localizedName),
                static_cast<ActivationPolicy>(application.activationPolicy)});
        return applications;
    }

    bool setIcon(const Image* image, const std::string& path) override {
        NSString* file = nsPath(path);
        if (!file) return false;
        NSImage* icon = nil;  // none removes the custom icon
        if (image) {
            const auto* mac = dynamic_cast<const MacImage*>(image);
            if (!mac) return false;
            icon = mac->image;
        }
        return [[NSWorkspace sharedWorkspace] setIcon:icon forFile:file options:0];
    }

    bool fileExists(const std::string& path) override {
        NSString* file = nsPath(path);
        return file && [[NSFileManager defaultManager] fileExistsAtPath:file];
    }
};

}  // namespace

Workspace& workspace() {
    static MacWorkspace workspace;
    return workspace;
}

}  // namespace nh::macos
