#include "ProfileFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Cli.h"
#include "LightJson.h"
#include "WorkingModel.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "model/LightModel.h"
#include "storage/AtomicFile.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"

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
    return head && storage::looksLikeProfileJson(
                       {reinterpret_cast<const uint8_t *>(head->data()), head->size()});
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

int writeProfileAsJson(const char *what, const std::vector<uint8_t> &bytes,
                       const std::string &path) {
    std::string error;
    auto text = storage::profileFileToJson(bytes, error);
    if (!text) return fail(what, error, kExitFailure);
    if (!storage::writeFileAtomically(path, *text))
        return fail(what, "cannot write " + path, kExitFailure);
    return kExitOk;
}

int dumpAsJson(const char *what, const std::string &path) {
    using device::ResultCode::Success;
    model::ProfileImage image;
    if (int r = model::readKeyboardProfiles(image); r != Success) return reportResult(what, r);
    std::string error;
    auto text = storage::profileFileToJson(storage::encodeProfileFile(image), error);
    if (!text) return fail(what, error, kExitFailure);
    storage::Json j = storage::Json::parse(*text);
    for (int p = 0; p < static_cast<int>(model::kProfileCount); ++p) {
        model::LightModel::setLightProfile(p);
        model::LightModel m;
        if (m.loadLightSettings() != 0) return reportResult(what, m.deviceInfoResult());
        if (m.lightReadResult() != Success) return reportResult(what, m.lightReadResult());
        if (m.offers(model::kUserDefinedEffect)) m.loadUserModes();
        try {
            j["profiles"][static_cast<size_t>(p)]["lighting"] =
                storage::Json::parse(lightJson(m, p));
        } catch (const storage::Json::exception &) {
            return fail(
                what,
                "the lighting of profile " + std::to_string(p + 1) + " cannot be written as JSON",
                kExitFailure);
        }
    }
    const std::string out = j.dump(2, ' ', false, storage::Json::error_handler_t::replace) + "\n";
    if (!storage::writeFileAtomically(path, out))
        return fail(what, "cannot write " + path, kExitFailure);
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
