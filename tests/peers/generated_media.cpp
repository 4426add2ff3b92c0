#include "tests/peers/generated_media.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace korvid::peers {

namespace {

namespace fs = std::filesystem;

// FNV-1a: the same name for the same recipe in every process and build.
std::string recipeName(const std::string& recipe)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : recipe) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Holds an exclusive lock on a file for its lifetime: one process at a time makes a recipe.
class FileLock {
public:
    explicit FileLock(const fs::path& path) : _fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (_fd < 0 || ::flock(_fd, LOCK_EX) != 0)
            throw std::runtime_error("generated media: cannot lock " + path.string());
    }
    ~FileLock()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int _fd;
};

}  // namespace

std::string madeOnce(const std::string& recipe, const std::function<void(const std::string& folder)>& make)
{
    const fs::path root = fs::temp_directory_path() / ("korvid-test-media-" + std::to_string(::getuid()));
    fs::create_directories(root);
    const std::string name = recipeName(recipe);
    const fs::path done = root / name;
    if (fs::exists(done))
        return done.string();
    const FileLock lock(root / (name + ".lock"));
    if (fs::exists(done))
        return done.string();
    // Made aside and renamed when whole, so that no process ever sees half of it.
    const fs::path partial = root / (name + ".partial");
    fs::remove_all(partial);
    fs::create_directories(partial);
    try {
        make(partial.string());
    } catch (...) {
        fs::remove_all(partial);
        throw;
    }
    fs::rename(partial, done);
    return done.string();
}

void copyTree(const std::string& from, const std::string& to)
{
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace korvid::peers
