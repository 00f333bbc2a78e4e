/*
 * Reads the --format choice and writes a profile file's bytes as JSON, optionally with each
 * profile's lighting read live from the keyboard. writeProfiles calls takeFormat before any file
 * or keyboard work and hands writeProfileAsJson the bytes from storage::encodeProfileFile. The
 * target is replaced through base::writeFileAtomically only after every lighting read has
 * succeeded.
 */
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
    // An absent --format or exactly 'fwc' gives Binary. Values are compared as written, so 'JSON'
    // is refused.
    if (given == ctx.options.end() || given->second == "fwc") return kExitOk;
    if (given->second == "json") {
        format = ProfileFormat::Json;
        return kExitOk;
    }
    return usageFail(ctx.command, "--format takes fwc or json, not '" + given->second + "'");
}

int writeProfileAsJson(const std::string &command, const std::vector<uint8_t> &bytes,
                       const std::string &path, bool lighting) {
    using device::ResultCode::Success;
    std::string error;
    auto text = storage::profileFileToJson(bytes, error);
    if (!text) return fail(command, kExitFailure, error);
    if (lighting) {
        // The JSON text is parsed back so each profile's object can get a lighting member. The
        // first failed keyboard read returns before the file is written.
        storage::Json j = storage::Json::parse(*text);
        for (int p = 0; p < static_cast<int>(model::kProfileCount); ++p) {
            model::LightModel m;
            m.showProfile(p);
            if (m.loadLightSettings() != 0) return reportResult(command, m.deviceInfoResult());
            if (m.lightReadResult() != Success) return reportResult(command, m.lightReadResult());
            if (m.offers(model::kUserDefinedEffect)) m.loadUserModes();
            j["profiles"][static_cast<size_t>(p)]["lighting"] = lightJson(m, p);
        }
        // The JSON is written back with an indent of 2, and invalid UTF-8 is replaced rather than
        // thrown on.
        text = j.dump(2, ' ', false, storage::Json::error_handler_t::replace) + "\n";
    }
    if (!base::writeFileAtomically(path, *text))
        return fail(command, kExitFailure, path + ": cannot be written: " + std::strerror(errno));
    return kExitOk;
}

}  // namespace t44::cli
