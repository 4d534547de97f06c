/*
 * Loads the GL libraries on one background thread and hands back what happened. Start launches
 * Load at most once; Load asks OtherVendorInstalled whether to leave the driver alone and
 * DriverDirectories where to look for it. Finish waits for the thread, moves its result into
 * gFacts and returns that same object on later calls.
 */
#include "engine/app/GlDriverPreload.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>

namespace engine {
namespace {

// Guards the four variables below. Load touches none of them, so Finish can hold the lock while it
// waits for the thread.
std::mutex gMutex;
std::future<GlDriverPreloadFacts> gPending;  // a dropped future still joins its thread
GlDriverPreloadFacts gFacts;
bool gStarted = false, gFinished = false;

bool IsFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

GlDriverPreloadFacts Load(bool glx) {
    const auto begin = std::chrono::steady_clock::now();
    GlDriverPreloadFacts facts;
    facts.started = true;
    // SDL opens the GL library with RTLD_NOW | RTLD_LOCAL, Mesa its driver with RTLD_NOW |
    // RTLD_GLOBAL: the same flags here, so the later opens only count a reference.
    if (glx && dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL)) facts.loaded.push_back("libGL.so.1");
    facts.driverSkipped = GlDriverPreload::OtherVendorInstalled();
    for (const std::string& dir : GlDriverPreload::DriverDirectories()) {
        if (facts.driverSkipped) break;
        const std::string path = dir + "/swrast_dri.so";
        if (!IsFile(path)) continue;
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) facts.loaded.push_back(path);
        // The first directory with a readable driver ends the search even if dlopen failed on it;
        // only a successful load is listed.
        break;
    }
    facts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return facts;
}

}  // namespace

std::vector<std::string> GlDriverPreload::DriverDirectories() {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("LIBGL_DRIVERS_PATH"); env && *env) {
        std::string list = env;
        std::size_t from = 0;
        // "/a::/b" gives "/a", skips the empty piece at 3, gives "/b", and ends with `from` at 7,
        // past the size of 6.
        while (from <= list.size()) {
            const std::size_t to = std::min(list.find(':', from), list.size());
            if (to > from) dirs.push_back(list.substr(from, to - from));
            from = to + 1;
        }
        return dirs;
    }
    Dl_info info{};
    // getenv lives in the C library, so dladdr on its address yields that library's path:
    // /lib/x86_64-linux-gnu/libc.so.6 leads to /lib/x86_64-linux-gnu/dri.
    if (dladdr(reinterpret_cast<void*>(&std::getenv), &info) && info.dli_fname) {
        const std::string libc = info.dli_fname;
        const std::size_t slash = libc.rfind('/');
        if (slash != std::string::npos && slash > 0) dirs.push_back(libc.substr(0, slash) + "/dri");
    }
    dirs.push_back("/usr/lib64/dri");
    dirs.push_back("/usr/lib/dri");
    return dirs;
}

bool GlDriverPreload::OtherVendorInstalled(const std::vector<std::string>& vendorDirs) {
    if (const char* named = std::getenv("__GLX_VENDOR_LIBRARY_NAME");
        named && *named && std::string_view(named) != "mesa")
        return true;
    for (const std::string& dir : vendorDirs) {
        std::error_code ec;
        // With `ec`, a directory that does not exist yields an empty range instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 &&
                name.find("mesa") == std::string::npos)
                return true;
        }
    }
    return false;
}

bool GlDriverPreload::OtherVendorInstalled() {
    return OtherVendorInstalled({"/etc/glvnd/egl_vendor.d", "/usr/share/glvnd/egl_vendor.d"});
}

void GlDriverPreload::Start(bool glx) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gStarted) return;
    // Set before the launch, so a failed one is not retried. gPending then stays invalid, and
    // Finish returns the default facts with `started` false.
    gStarted = true;
    try {
        gPending = std::async(std::launch::async, &Load, glx);
    } catch (const std::system_error&) {
        // No thread to be had: the libraries load when SDL asks for them, as they always did.
    }
}

const GlDriverPreloadFacts& GlDriverPreload::Finish() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFinished || !gPending.valid()) return gFacts;
    const auto begin = std::chrono::steady_clock::now();
    // get() works only once per future, hence the gFinished check above. It replaces the whole
    // struct, so waitSeconds has to be set after it.
    gFacts = gPending.get();
    gFacts.waitSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    gFinished = true;
    return gFacts;
}

}  // namespace engine
