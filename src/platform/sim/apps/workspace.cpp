#include "platform/sim/apps/workspace.h"

#include "base/ascii.h"

#include "base/files.h"
#include "platform/sim/apps/info_plist.h"
#include "platform/sim/apps/url_scheme.h"
#include "platform/sim/images/drawing.h"
#include "platform/sim/images/image_file.h"
#include "platform/sim/images/png.h"
#include "platform/sim/system/system.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nh::sim {
namespace fs = std::filesystem;
namespace {

// Where the workspace keeps a folder's custom icon.
constexpr const char* kCustomIcon = "Icon\r";

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, CloseDir>;

// The folder open as `fd` for listing (which takes the descriptor over).
UniqueDir listing(UniqueFd fd) {
    UniqueDir dir(fd ? ::fdopendir(fd.get()) : nullptr);
    if (dir) fd.release();
    return dir;
}

// The simulated paths of the application bundles installed in the world:
// every folder whose name ends with ".app" under /Applications, in nested
// folders and inside other bundles too, sorted in byte order. Symbolic links
// are neither listed nor followed. Every folder is opened from the
// descriptor of the one that listed it, never by its path; a folder whose
// path would be longer than a path can be is not entered.
std::vector<std::string> applicationBundles(const World& world) {
    std::vector<std::string> bundles;
    const auto applications = world.resolve("/Applications");
    if (!applications || !applications->isFolder()) return bundles;
    auto top = applications->reopen(O_RDONLY | O_DIRECTORY);
    struct Level {
        UniqueDir dir;
        std::string path;  // simulated
    };
    std::vector<Level> stack;
    if (top) stack.push_back({listing(std::move(*top)), applications->simPath()});
    while (!stack.empty()) {
        Level& level = stack.back();
        const dirent* entry = level.dir ? ::readdir(level.dir.get()) : nullptr;
        if (!entry) {
            stack.pop_back();
            continue;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = level.path + "/";
        path += name;
        if (path.size() > kMaxPathBytes) continue;
        // A folder, never through a link (O_NOFOLLOW); one that cannot be
        // opened (no permission) is skipped.
        UniqueFd folder(::openat(::dirfd(level.dir.get()), entry->d_name,
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!folder) continue;
        if (name.ends_with(".app")) bundles.push_back(path);
        stack.push_back({listing(std::move(folder)), std::move(path)});
    }
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

}  // namespace

std::optional<std::string> SimWorkspace::applicationPath(const std::string& bundleIdentifier) {
    for (const std::string& bundle : applicationBundles(world_)) {
        const auto info = world_.resolve(bundle + "/Contents/Info.plist");
        if (!info) continue;
        const auto plist = InfoPlist::read(*info);
        if (plist && plist->text("CFBundleIdentifier") == bundleIdentifier) return bundle;
    }
    return std::nullopt;
}

std::optional<std::string> SimWorkspace::urlScheme(const std::string& text) {
    if (!version_) version_ = worldOsVersion(world_);
    return sim::urlScheme(text, *version_ >= OsVersion{14, 0, 0} ? UrlParsing::encodingInvalidCharacters
                                                                   : UrlParsing::strict);
}

std::optional<std::string> SimWorkspace::applicationPathToOpen(const std::string& url) {
    const auto parsed = urlScheme(url);
    if (!parsed) return std::nullopt;
    // Handlers are registered by scheme, which compares without regard to case.
    const std::string scheme = asciiLowered(*parsed);
    const json::object system = world_.systemJson();
    const json::value* handlers = system.if_contains("urlHandlers");
    const json::value* handler =
        handlers && handlers->is_object() ? handlers->get_object().if_contains(scheme) : nullptr;
    if (!handler || !handler->is_string()) return std::nullopt;
    return applicationPath(std::string(handler->get_string()));
}

std::unique_ptr<SimImage> SimWorkspace::bundleIcon(const RootPlace& bundle) const {
    const auto info = bundle.below("Contents/Info.plist");
    const auto plist = info ? InfoPlist::read(*info) : std::nullopt;
    auto name = plist ? plist->text("CFBundleIconFile") : std::nullopt;
    // A file name inside Contents/Resources; without an extension it names
    // the .icns file of that name.
    if (!name || name->empty() || name->find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
        *name == "." || *name == "..")
        return nullptr;
    if (name->find('.') == std::string::npos) *name += ".icns";
    const auto file = bundle.below("Contents/Resources/" + *name);
    return file ? readImageFile(*file) : nullptr;
}

std::unique_ptr<Image> SimWorkspace::icon(const std::string& path) {
    // Every file is read on from the descriptor of the folder checked here.
    const auto folder = world_.resolve(path);
    if (folder && folder->isFolder()) {
        std::unique_ptr<SimImage> image;
        if (const auto custom = folder->below(kCustomIcon)) image = readImageFile(*custom);
        if (!image) image = bundleIcon(*folder);
        if (image) {
            // Icon files are decoded only when drawn; one whose members turn
            // out broken then draws as the generic icon, as if it were absent.
            image->setFallback(genericIcon());
            return image;
        }
    }
    return std::make_unique<SimImage>(genericIcon());
}

std::vector<RunningApplication> SimWorkspace::runningApplications() {
    std::vector<RunningApplication> apps;
    const json::object system = world_.systemJson();
    const json::array* entries = runningEntries(system);
    if (!entries) return apps;
    for (const json::value& entry : *entries) {
        const auto pid = entryPid(entry);
        if (!pid) continue;
        RunningApplication app;
        app.pid = *pid;
        const json::object& fields = entry.get_object();
        if (const json::value* id = fields.if_contains("bundleId"); id && id->is_string())
            app.bundleIdentifier = std::string(id->get_string());
        if (const json::value* name = fields.if_contains("name"); name && name->is_string())
            app.localizedName = std::string(name->get_string());
        if (const json::value* policy = fields.if_contains("activationPolicy"); policy && policy->is_string()) {
            if (policy->get_string() == "accessory") app.activationPolicy = ActivationPolicy::accessory;
            if (policy->get_string() == "prohibited") app.activationPolicy = ActivationPolicy::prohibited;
        }
        apps.push_back(std::move(app));
    }
    return apps;
}

bool SimWorkspace::setIcon(const Image* image, const std::string& path) {
    // The folder is resolved and opened inside the root by descriptors, and
    // the icon written or removed relative to that descriptor: the folder
    // swapped for a link meanwhile changes nothing outside the world.
    const auto folder = world_.openInRoot(path);
    struct stat st {};
    if (!folder || ::fstat(folder->get(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!image) return ::unlinkat(folder->get(), kCustomIcon, 0) == 0 || errno == ENOENT;
    const auto* simImage = dynamic_cast<const SimImage*>(image);
    const Pixels* pixels = simImage ? simImage->largest() : nullptr;
    const auto png = pixels ? encodePng(*pixels) : std::nullopt;
    // Written beside and renamed over: a reader never sees half an icon, and
    // no symbolic link in the folder is written through.
    return png && replaceFileAt(folder->get(), kCustomIcon, *png);
}

bool SimWorkspace::fileExists(const std::string& path) {
    const auto place = world_.resolve(path);
    return place && place->exists();
}

}  // namespace nh::sim
