// info and list: what the keyboard says about itself and which HID interfaces are there.

#include <cstdio>
#include <string>

#include "Cli.h"
#include "device/DeviceLink.h"
#include "device/Protocol.h"

namespace t44::cli {
namespace {

// Returns as soon as the read fails, passing its protocol result code to reportResult so the exit
// code says whether the keyboard went away, gave no answer or refused; nothing is printed to
// stdout then.
int runInfo(CliContext &ctx) {
    device::DeviceInfo info;
    int r = device::readDeviceInfo(info);
    if (r != device::ResultCode::Success) return reportResult("info", r);
    std::string modes;
    // The 32 slots hold mode numbers, and a slot holding 0 is skipped, so slots {3, 0, 7} print as
    // "3 7", or as "3,7" inside the JSON array.
    for (int i = 0; i < 32; ++i) {
        if (!info.supportedModes()[i]) continue;
        if (!modes.empty()) modes += ctx.json ? "," : " ";
        modes += std::to_string(info.supportedModes()[i]);
    }
    // The high byte is printed as the major number and the low byte as two hex digits: 0x0105
    // (261) prints as "1.05 (261)".
    const unsigned fw = info.firmwareVersion();
    // Each macro unit counts as 128 bytes, so 16 units print as 2048.
    const unsigned capacity = info.macroUnits() * 128u;
    if (ctx.json) {
        std::printf(
            "{\"firmware\":%u,\"firmwareText\":\"%u.%02X\",\"activeProfile\":%u,"
            "\"macroCapacity\":%u,\"modes\":[%s]}\n",
            fw, fw >> 8, fw & 0xFF, info.activeProfile() + 1u, capacity, modes.c_str());
    } else {
        std::printf("firmware:        %u.%02X (%u)\n", fw >> 8, fw & 0xFF, fw);
        // The keyboard counts profiles from 0, and the user sees them from 1.
        std::printf("active profile:  %u\n", info.activeProfile() + 1u);
        std::printf("macro capacity:  %u bytes\n", capacity);
        std::printf("lighting modes:  %s\n", modes.empty() ? "(none)" : modes.c_str());
    }
    return kExitOk;
}

int runList(CliContext &ctx) {
    device::DeviceLink link;
    if (!link.enumerate()) {
        return fail("list", kExitFailure,
                    "cannot list the HID devices in " + link.roots().sysfs + "/class/hidraw");
    }
    if (ctx.json) std::printf("[");
    bool first = true;
    while (auto path = link.nextPath()) {
        // Each path gets its own probe on the same roots; the attributes and caps go into the JSON
        // whether or not the open worked, with "opened" telling which.
        device::DeviceLink probe(link.roots());
        bool opened = probe.open(*path, true, false, true, false);
        const auto &a = probe.attributes();
        const auto &c = probe.caps();
        // Only the part before the first '?' is printed as the node.
        std::string node = path->substr(0, path->find('?'));
        if (ctx.json) {
            std::printf(
                "%s{\"path\":\"%s\",\"vendor\":%u,\"product\":%u,\"usagePage\":%u,\"usage\":%u,"
                "\"inputLength\":%u,\"opened\":%s}",
                first ? "" : ",", node.c_str(), a.VendorID, a.ProductID, c.UsagePage, c.Usage,
                c.InputReportByteLength, opened ? "true" : "false");
        } else if (opened) {
            std::printf("%s  %04x:%04x  usage page %04x usage %04x  input %u bytes\n", node.c_str(),
                        a.VendorID, a.ProductID, c.UsagePage, c.Usage, c.InputReportByteLength);
        } else {
            std::printf("%s  (cannot open)\n", node.c_str());
        }
        // Cleared after the first entry, so the JSON puts a comma before every later one.
        first = false;
    }
    if (ctx.json) std::printf("]\n");
    return kExitOk;
}

// needsKeyboard makes the command link open before runInfo is called; maxWords keeps its default
// of 0, so no words are taken.
CliRegistration info({.name = "info",
                      .synopsis = "[--json]",
                      .description = "firmware, active profile, macro memory, effects",
                      .example = "info --json",
                      .run = runInfo,
                      .needsKeyboard = true});
CliRegistration list({.name = "list",
                      .synopsis = "[--json]",
                      .description = "the HID interfaces present, with ids and usages",
                      .example = "list",
                      .run = runList});

}  // namespace
}  // namespace t44::cli
