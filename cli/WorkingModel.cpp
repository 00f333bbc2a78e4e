#include "WorkingModel.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Cli.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"
#include "device/Protocol.h"
#include "model/Apply.h"
#include "model/ConfigImage.h"
#include "shell/Language.h"
#include "shell/Prompt.h"
#include "storage/ProfileStore.h"

namespace t44::cli {

using device::ResultCode::Success;

int fail(const char *what, const std::string &why, int code) {
    std::fprintf(stderr, "halvex-t44ctl: %s: %s\n", what, why.c_str());
    return code;
}

std::string jsonText(const std::string &text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int connectWithFacts() {
    if (device::connected) return kExitOk;
    if (!device::findKeyboardInterface(device::commandLink(), device::KeyboardInterface::Command)) {
        std::fprintf(stderr, "halvex-t44ctl: no keyboard found\n");
        return kExitNoKeyboard;
    }
    device::connected = true;
    model::installDeviceFactsSink();
    model::KeyMatrixBlock matrix;
    if (device::readDefaultMatrix(matrix.data()) == Success)
        device::deviceFactsSink()->defaultMatrixRead(matrix.data());
    else
        shell::prompter().tell(shell::LangText("MAIN_DEFAULT_MATRIX_PROMPT"));
    device::DeviceInfo info;
    if (device::readDeviceInfo(info) == Success) {
        device::deviceFactsSink()->macroCapacityRead(info.macroUnits() * 128u);
        if (info.activeProfile() <= 2)
            model::configImage().setActiveProfileCache(info.activeProfile());
    }
    return kExitOk;
}

int loadWorkingModel(const char *what) {
    const std::string path = storage::WorkingProfilePath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (int r = connectWithFacts(); r != kExitOk) return r;
        model::PlainApplyHost host;
        if (!storage::LoadFromKeyboard(host) || !std::filesystem::exists(path, ec))
            return fail(what, "the keyboard's configuration could not be read into " + path,
                        kExitFailure);
    }
    if (!storage::LoadProfileFile(path)) return fail(what, "cannot read " + path, kExitFailure);
    return kExitOk;
}

int chooseProfile(const char *what, std::optional<int> asked, int &profile) {
    if (asked) {
        profile = *asked;
        return kExitOk;
    }
    if (int r = connectWithFacts(); r != kExitOk) return r;
    profile = model::configImage().activeProfile();
    if (profile < 0) return reportResult(what, device::ResultCode::NoKeyboard);
    return kExitOk;
}

int storeAndApply(const char *what, bool apply, std::optional<int> profile) {
    if (!apply) {
        if (!storage::SaveWorkingProfile())
            return fail(what, "cannot write " + storage::WorkingProfilePath(), kExitFailure);
        return kExitOk;
    }
    if (int r = connectWithFacts(); r != kExitOk) return r;
    model::PlainApplyHost host(true);
    bool done;
    if (profile && *profile == model::configImage().activeProfile()) {
        done = storage::ApplyWorkingModel(host);
    } else {
        std::lock_guard lock(model::configImage().modelLock());
        const bool saved = storage::SaveWorkingProfile();
        done = model::writeConfiguration(true) && saved;
    }
    if (!done)
        return fail(
            what,
            "stored in the working file but not written to the keyboard; nothing else was changed",
            kExitFailure);
    return kExitOk;
}

bool takeProfileOption(std::vector<std::string> &args, std::optional<int> &profile,
                       std::string &error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--profile") continue;
        const std::string v = i + 1 < args.size() ? args[i + 1] : "";
        if (v.size() != 1 || v[0] < '1' || v[0] > '3') {
            error = "--profile takes 1, 2 or 3";
            return false;
        }
        profile = v[0] - '1';
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        --i;
    }
    return true;
}

bool takeFlag(std::vector<std::string> &args, const char *flag) {
    bool found = false;
    for (size_t i = 0; i < args.size();) {
        if (args[i] == flag) {
            args.erase(args.begin() + long(i));
            found = true;
        } else {
            ++i;
        }
    }
    return found;
}

bool takeValue(std::vector<std::string> &args, const char *name, std::optional<std::string> &value,
               std::string &error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 >= args.size()) {
            error = std::string(name) + " needs a value";
            return false;
        }
        value = args[i + 1];
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        --i;
    }
    return true;
}

}  // namespace t44::cli

#include "model/Utf16.h"

namespace t44::cli {

std::optional<size_t> findMacro(const model::MacroList &macros, const std::string &nameOrId,
                                std::string &error) {
    const bool digits = !nameOrId.empty() && nameOrId.size() <= 5 &&
                        nameOrId.find_first_not_of("0123456789") == std::string::npos;
    for (size_t i = 0; i < macros.size(); ++i) {
        if (digits ? macros[i].id == std::stoul(nameOrId)
                   : model::utf16ToUtf8(macros[i].nameView()) == nameOrId)
            return i;
    }
    error = digits ? "no macro has the id " + nameOrId : "no macro is named '" + nameOrId + "'";
    return std::nullopt;
}

}  // namespace t44::cli
