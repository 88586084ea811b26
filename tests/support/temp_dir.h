#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nh::test {

// A fresh temporary folder, removed afterwards.
struct TempDir {
    std::filesystem::path dir;

    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nh-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        dir = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes `bytes` to <dir>/<relative>, making folders as needed.
    void write(const std::filesystem::path& relative, std::string_view bytes) const {
        std::filesystem::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary | std::ios::trunc) << bytes;
    }
};

}  // namespace nh::test
