#include "ProfileFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Cli.h"
#include "WorkingModel.h"
#include "storage/AtomicFile.h"
#include "storage/ProfileJson.h"

namespace t44::cli {

bool takeFormat(std::vector<std::string> &args, ProfileFormat &format, std::string &error) {
    std::optional<std::string> value;
    if (!takeValue(args, "--format", value, error)) return false;
    format = ProfileFormat::Binary;
    if (!value || *value == "fwc") return true;
    if (*value == "json") {
        format = ProfileFormat::Json;
        return true;
    }
    error = "--format takes fwc or json";
    return false;
}

bool holdsProfileJson(const std::string &path) {
    auto head = storage::readWholeFile(path);
    return head && storage::looksLikeProfileJson({reinterpret_cast<const uint8_t *>(head->data()), head->size()});
}

std::optional<std::vector<uint8_t>> profileFromJsonFile(const char *what, const std::string &path) {
    auto text = storage::readWholeFile(path);
    if (!text) {
        fail(what, path + ": cannot be read", kExitFailure);
        return std::nullopt;
    }
    std::string error;
    auto bytes = storage::profileFileFromJson(*text, error);
    if (!bytes) fail(what, path + ": " + error, kExitFailure);
    return bytes;
}

int writeProfileAsJson(const char *what, const std::vector<uint8_t> &bytes, const std::string &path) {
    std::string error;
    auto text = storage::profileFileToJson(bytes, error);
    if (!text) return fail(what, error, kExitFailure);
    if (!storage::writeFileAtomically(path, *text)) return fail(what, "cannot write " + path, kExitFailure);
    return kExitOk;
}

TemporaryProfile::~TemporaryProfile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool TemporaryProfile::write(const std::vector<uint8_t> &bytes) {
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/halvex-t44ctl-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    path_ = name;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace t44::cli
