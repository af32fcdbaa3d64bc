// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace kyr::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a name inside the folder, as UTF-8 text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes bytes to a file inside the folder, making folders on the way.
    void write(const std::string& name, const std::string& bytes) const;
    // Reads a whole file inside the folder; empty when it does not exist.
    std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace kyr::test
