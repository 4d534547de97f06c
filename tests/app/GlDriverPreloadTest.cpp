#include "engine/app/GlDriverPreload.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

// LIBGL_DRIVERS_PATH names the directories as Mesa reads it, empty entries skipped; without it
// the directory beside the C library comes first and the usual places follow.
TEST(GlDriverPreload, DriversAreLookedForWhereMesaLooks) {
    const struct {
        const char* env;
        std::vector<std::string> dirs;
    } cases[] = {
        {"/opt/mesa/dri", {"/opt/mesa/dri"}},
        {"/a:/b", {"/a", "/b"}},
        {":/a::/b:", {"/a", "/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        ScopedEnv env("LIBGL_DRIVERS_PATH", c.env);
        EXPECT_EQ(GlDriverPreload::DriverDirectories(), c.dirs);
    }
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv env("LIBGL_DRIVERS_PATH", unset);
        const std::vector<std::string> dirs = GlDriverPreload::DriverDirectories();
        ASSERT_EQ(dirs.size(), 3u);
        EXPECT_EQ(dirs[0].substr(0, 1), "/") << dirs[0];
        EXPECT_EQ(dirs[0].substr(dirs[0].size() - 4), "/dri") << dirs[0];
        EXPECT_EQ(dirs[1], "/usr/lib64/dri");
        EXPECT_EQ(dirs[2], "/usr/lib/dri");
    }
}

// Waiting for a preload that never started costs nothing and says so.
TEST(GlDriverPreload, FinishingWithoutAStartDoesNothing) {
    const GlDriverPreloadFacts& f = GlDriverPreload::Finish();
    EXPECT_FALSE(f.started);
    EXPECT_TRUE(f.loaded.empty());
    EXPECT_EQ(f.waitSeconds, 0.0);
}

// Mesa's own vendor file says nothing; any other vendor's, or a vendor named for GLX, means the
// display may not use Mesa's driver at all.
TEST(GlDriverPreload, AnotherGlVendorLeavesTheDriverAlone) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gl-vendors-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    ScopedEnv noVendor("__GLX_VENDOR_LIBRARY_NAME", nullptr);
    EXPECT_FALSE(GlDriverPreload::OtherVendorInstalled({dir.string(), "/no/such/dir"}));
    std::ofstream(dir / "50_mesa.json") << "{}";
    std::ofstream(dir / "README") << "not a vendor";
    EXPECT_FALSE(GlDriverPreload::OtherVendorInstalled({dir.string()}));
    {
        ScopedEnv mesa("__GLX_VENDOR_LIBRARY_NAME", "mesa");
        EXPECT_FALSE(GlDriverPreload::OtherVendorInstalled({dir.string()}));
    }
    {
        ScopedEnv nvidia("__GLX_VENDOR_LIBRARY_NAME", "nvidia");
        EXPECT_TRUE(GlDriverPreload::OtherVendorInstalled({dir.string()}));
    }
    std::ofstream(dir / "10_nvidia.json") << "{}";
    EXPECT_TRUE(GlDriverPreload::OtherVendorInstalled({dir.string()}));
    std::filesystem::remove_all(dir);
}

// Where no driver file is found the preload loads none and says so; the wait is for a thread
// that has nothing left to do. (Last in this file: a process starts one preload.)
TEST(GlDriverPreload, NoDriverFileLoadsNothing) {
    ScopedEnv noVendor("__GLX_VENDOR_LIBRARY_NAME", nullptr);
    ScopedEnv path("LIBGL_DRIVERS_PATH", "/no/such/dri:/neither");
    GlDriverPreload::Start(false);
    const GlDriverPreloadFacts& f = GlDriverPreload::Finish();
    EXPECT_TRUE(f.started);
    EXPECT_TRUE(f.loaded.empty());
    EXPECT_FALSE(f.driverSkipped);
    EXPECT_GE(f.seconds, 0.0);
    // Started once: a second start and finish change nothing.
    GlDriverPreload::Start(false);
    EXPECT_EQ(&GlDriverPreload::Finish(), &f);
    EXPECT_TRUE(GlDriverPreload::Finish().loaded.empty());
}
