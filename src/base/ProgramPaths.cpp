/*
 * Works out the executable's file name, its folder and the folder of the shipped data, and keeps
 * them in one mutex-guarded global. programPaths fills that global on first use unless
 * initProgramPaths or setProgramDir has already run. The data folder is the executable's own
 * folder whenever a language file or a Skins folder sits beside it. Only when neither does, and
 * the share folder one level up exists, is that share folder used.
 */
#include "base/ProgramPaths.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace t44::base {
namespace {

std::mutex gMutex;
ProgramPaths gPaths;
bool gInitialised = false;

std::string withSlash(std::string dir) {
    // An empty folder becomes "/", so a bare executable name with no folder part gives a
    // programDir of "/".
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

ProgramPaths fromExecutable(const std::string &exe) {
    namespace fs = std::filesystem;
    ProgramPaths p;
    fs::path path(exe);
    p.exeName = path.filename().string();
    p.programDir = withSlash(path.parent_path().string());
    std::error_code ec;
    const bool beside =
        fs::exists(p.programDir + "Lang0409.ini", ec) || fs::exists(p.programDir + "Skins", ec);
    const std::string installed = p.programDir + "../share/halvex-t44/";
    // Example: /opt/x/bin/t44 with nothing beside it and /opt/x/bin/../share/... present gives
    // that share path; a build tree holding Skins/ keeps the bin folder.
    p.dataDir = !beside && fs::exists(installed, ec) ? installed : p.programDir;
    return p;
}

}  // namespace

void initProgramPaths(const char *argv0) {
    std::string exe;
    char buf[4096];
    // readlink does not terminate the buffer, so the length it returns is what bounds the copy; if
    // it fails and there is no argv0, exe stays empty.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) exe.assign(buf, static_cast<size_t>(n));
    else if (argv0) exe = std::filesystem::absolute(argv0).string();
    std::lock_guard lock(gMutex);
    gPaths = fromExecutable(exe);
    gInitialised = true;
}

void setProgramDir(const std::string &dir) {
    std::lock_guard lock(gMutex);
    gPaths.programDir = gPaths.dataDir = withSlash(dir);
    gInitialised = true;
}

const ProgramPaths &programPaths() {
    {
        std::lock_guard lock(gMutex);
        if (gInitialised) return gPaths;
    }
    // Runs without argv0, so only /proc/self/exe can supply the path here.
    initProgramPaths();
    return gPaths;
}

}  // namespace t44::base
