/*
 * Builds per-user folder and settings-file paths from the XDG variables, falling back to folders
 * under the home directory. It also creates folders, making the profile folder private. Each call
 * computes its path afresh, so the result follows the environment at the moment of the call.
 * ensureFolder and inProfileFolder recompute profileFolder() themselves rather than caching it.
 */
#include "base/UserPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace t44::base {
namespace {

// Home comes from $HOME when it is non-empty, then from the password database for the current uid,
// and as a last resort from /tmp.
std::string home() {
    const char *h = std::getenv("HOME");
    if (h && *h) return h;
    if (const passwd *pw = ::getpwuid(::getuid())) return pw->pw_dir;
    return "/tmp";
}

std::string fromEnv(const char *name, const std::string &fallback) {
    const char *v = std::getenv(name);
    // The XDG rules ignore relative paths.
    return v && v[0] == '/' ? std::string(v) : fallback;
}

}  // namespace

std::string configHome() { return fromEnv("XDG_CONFIG_HOME", home() + "/.config"); }
std::string dataHome() { return fromEnv("XDG_DATA_HOME", home() + "/.local/share"); }
std::string cacheHome() { return fromEnv("XDG_CACHE_HOME", home() + "/.cache"); }

std::string runtimeDir() {
    // When XDG_RUNTIME_DIR is unset or relative, a per-uid folder under /tmp is used, for example
    // ending in -1000 for uid 1000. It is created 0700 if absent, and an existing one is used as
    // it stands.
    std::string dir = fromEnv("XDG_RUNTIME_DIR", "");
    if (!dir.empty()) return dir;
    dir = "/tmp/halvex-t44-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

std::string productSettingsFile() { return configHome() + "/" + kProductTitle + ".ini"; }

std::string appSettingsFile() {
    return configHome() + "/" + kAppRegistryKey + "/" + kProductTitle + ".ini";
}

std::string profileFolder() { return dataHome() + "/" + kProductTitle; }

bool ensureFolder(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // lexically_normal keeps a trailing slash as an empty file name, so ".../X/" is cut back to
    // ".../X". This lets "a/X/" and "a/X" compare equal with the profile folder.
    fs::path folder = fs::path(path).lexically_normal();
    if (folder.has_parent_path() && folder.filename().empty()) folder = folder.parent_path();
    fs::path profile = fs::path(profileFolder()).lexically_normal();
    if (profile.has_parent_path() && profile.filename().empty()) profile = profile.parent_path();
    if (folder != profile) {
        // Folders other than the profile folder get the default permissions, as reduced by umask.
        fs::create_directories(folder, ec);
    } else {
        // Made private as it is made: no moment in which others may list it.
        fs::create_directories(folder.parent_path(), ec);
        ::mkdir(folder.c_str(), 0700);
    }
    // Success is judged by the folder existing afterwards, so a folder that was already there, or
    // was made meanwhile by someone else, counts as success.
    return fs::is_directory(folder, ec);
}

bool inProfileFolder(const std::string &path) {
    // A bare file name has an empty parent, which is then compared as the current directory ".".
    const std::string parent = std::filesystem::path(path).parent_path().string();
    struct stat folder {
    }, profile{};
    // Both folders are identified by their device and inode pair, and both stats must succeed.
    return ::stat(parent.empty() ? "." : parent.c_str(), &folder) == 0 &&
           ::stat(profileFolder().c_str(), &profile) == 0 && folder.st_dev == profile.st_dev &&
           folder.st_ino == profile.st_ino;
}

}  // namespace t44::base
