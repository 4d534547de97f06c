#pragma once

// A throw-away asset root for tests: files are written under a fresh temporary directory that
// becomes Assets::Root() while the object lives.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/data/Assets.h"
#include "engine/data/SceneLoader.h"

namespace testing_assets {

class TestAssets {
public:
    TestAssets() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ballarena-assets-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        engine::Assets::SetRoot(root_.string());
        engine::SceneLoader::ClearTemplateCache();
    }
    ~TestAssets() {
        engine::SceneLoader::ClearTemplateCache();
        engine::Assets::SetRoot({});
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TestAssets(const TestAssets&) = delete;
    TestAssets& operator=(const TestAssets&) = delete;

    // Writes bytes exactly as given to root/relative, making folders as needed.
    void Write(std::string_view relative, std::string_view bytes) const {
        std::filesystem::path p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void Scene(std::string_view name, std::string_view json) const {
        Write("scenes/" + std::string(name) + ".json", json);
    }
    void Template(std::string_view name, std::string_view json) const {
        Write("templates/" + std::string(name) + ".json", json);
    }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace testing_assets
