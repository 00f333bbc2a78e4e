#include "ProfileFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Cli.h"
#include "LightJson.h"
#include "WorkingModel.h"
#include "base/AtomicFile.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "model/LightModel.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"

namespace t44::cli {

int takeFormat(const CliContext &ctx, ProfileFormat &format) {
    format = ProfileFormat::Binary;
    auto given = ctx.options.find("--format");
    if (given == ctx.options.end() || given->second == "fwc") return kExitOk;
    if (given->second == "json") {
        format = ProfileFormat::Json;
        return kExitOk;
    }
    return usageFail(ctx.command, "--format takes fwc or json, not '" + given->second + "'");
}

bool holdsProfileJson(const std::string &path) {
    auto head = base::readWholeFile(path);
    return head && storage::looksLikeProfileJson(
                       {reinterpret_cast<const uint8_t *>(head->data()), head->size()});
}

std::optional<std::vector<uint8_t>> profileFromJsonFile(const std::string &command,
                                                        const std::string &path) {
    auto text = base::readWholeFile(path);
    if (!text) {
        fail(command, kExitFailure, path + ": cannot be read");
        return std::nullopt;
    }
    std::string error;
    auto bytes = storage::storableProfileFromJson(*text, error);
    if (!bytes) fail(command, kExitFailure, path + ": " + error);
    return bytes;
}

int writeProfileAsJson(const std::string &command, const std::vector<uint8_t> &bytes,
                       const std::string &path, bool lighting) {
    using device::ResultCode::Success;
    std::string error;
    auto text = storage::profileFileToJson(bytes, error);
    if (!text) return fail(command, kExitFailure, error);
    if (lighting) {
        storage::Json j = storage::Json::parse(*text);
        for (int p = 0; p < static_cast<int>(model::kProfileCount); ++p) {
            model::LightModel m;
            m.showProfile(p);
            if (m.loadLightSettings() != 0) return reportResult(command, m.deviceInfoResult());
            if (m.lightReadResult() != Success) return reportResult(command, m.lightReadResult());
            if (m.offers(model::kUserDefinedEffect)) m.loadUserModes();
            j["profiles"][static_cast<size_t>(p)]["lighting"] = lightJson(m, p);
        }
        text = j.dump(2, ' ', false, storage::Json::error_handler_t::replace) + "\n";
    }
    if (!base::writeFileAtomically(path, *text))
        return fail(command, kExitFailure, path + ": cannot be written: " + std::strerror(errno));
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
