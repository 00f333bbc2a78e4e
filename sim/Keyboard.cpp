/*
 * Implements the virtual keyboard's firmware. The constructor fills every memory area with factory
 * contents: the information block, the default matrix, three profiles of key matrices, light
 * blocks and key colours, and a macro area of 0xFF bytes. receive takes one request frame, applies
 * any injected faults (drop, refusal, forgotten write, a command to run after n replies), and
 * hands the rest to execute, which dispatches on the command to range-checked reads and writes of
 * those areas. poke changes areas directly by name. loadState and saveState move the same areas,
 * in one fixed order, to and from a state file, and logFrame copies each frame in and out to an
 * optional hex log.
 */
#include "Keyboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace t44::sim {

using device::ReportFrame;

namespace {
// Bytes 0-7 of the device information block.
constexpr char kInfoTag[8] = {'T', '4', '4', 'A', 'R', 'C', 0, 1};
// Status bytes that receive puts into byte 7 of the reply; kBadChecksum answers a request whose
// stored checksum does not match the computed one.
constexpr uint8_t kOk = 0x00, kRefused = 0xFF, kBadChecksum = 0xFE;

// One key's three matrix bytes, written to indices position*3 to position*3+2 of the matrix.
struct Entry {
    int position;
    uint8_t cls, sub, value;
};

// Keys sit in columns of eight positions (Esc, Grave, Tab, Caps, Left Shift, Left Ctrl
// in the first); the spare places of the columns hold the navigation block, the numeric
// pad and the G keys.
constexpr Entry kFactoryMatrix[] = {
    {0, 5, 0, 0},      {1, 5, 0, 0},      {2, 5, 0, 0},      {3, 5, 0, 0},
    {4, 5, 0, 0},      {5, 5, 0, 0},      {6, 2, 2, 0x59},   {7, 2, 2, 0x5A},  // Num 1, Num 2
    {8, 2, 2, 0x29},   {9, 2, 2, 0x35},   {10, 2, 2, 0x2B},  {11, 2, 2, 0x39},
    {12, 2, 1, 0x02},  {13, 2, 1, 0x01},  {14, 2, 2, 0x5B},  {15, 2, 2, 0x62},  // Num 3, Num 0
    {16, 2, 2, 0x3A},  {17, 2, 2, 0x1E},  {18, 2, 2, 0x14},  {19, 2, 2, 0x04},
    {20, 2, 2, 0x1D},  {21, 2, 1, 0x08},  {22, 2, 2, 0x63},  {23, 6, 0xA2, 1},  // Num decimal, G1
    {24, 2, 2, 0x3B},  {25, 2, 2, 0x1F},  {26, 2, 2, 0x1A},  {27, 2, 2, 0x16},
    {28, 2, 2, 0x1B},  {29, 2, 1, 0x04},  {30, 6, 0xA2, 2},  {31, 6, 0xA2, 3},
    {32, 2, 2, 0x3C},  {33, 2, 2, 0x20},  {34, 2, 2, 0x08},  {35, 2, 2, 0x07},
    {36, 2, 2, 0x06},  {37, 2, 2, 0x2C},  {38, 2, 2, 0x46},  {39, 6, 0xA2, 4},
    {40, 2, 2, 0x3D},  {41, 2, 2, 0x21},  {42, 2, 2, 0x15},  {43, 2, 2, 0x09},
    {44, 2, 2, 0x19},  {45, 2, 1, 0x40},  {46, 2, 2, 0x47},  {47, 6, 0xA2, 5},
    {48, 2, 2, 0x3E},  {49, 2, 2, 0x22},  {50, 2, 2, 0x17},  {51, 2, 2, 0x0A},
    {52, 2, 2, 0x05},  {53, 5, 2, 2},  // Fn
    {54, 2, 2, 0x2E},  {55, 6, 0xA2, 6},  {56, 2, 2, 0x3F},  {57, 2, 2, 0x23},
    {58, 2, 2, 0x1C},  {59, 2, 2, 0x0B},  {60, 2, 2, 0x11},  {61, 2, 2, 0x65},
    {62, 2, 2, 0x48},  {63, 6, 0xA2, 7},  {64, 2, 2, 0x40},  {65, 2, 2, 0x24},
    {66, 2, 2, 0x18},  {67, 2, 2, 0x0D},  {68, 2, 2, 0x10},  {69, 2, 1, 0x10},
    {70, 2, 2, 0x49},  {71, 6, 0xA2, 8},  {72, 2, 2, 0x41},  {73, 2, 2, 0x25},
    {74, 2, 2, 0x0C},  {75, 2, 2, 0x0E},  {76, 2, 2, 0x36},  {77, 2, 1, 0x80},
    {78, 2, 2, 0x4A},  {79, 6, 0xA2, 9},  {80, 2, 2, 0x42},  {81, 2, 2, 0x26},
    {82, 2, 2, 0x12},  {83, 2, 2, 0x0F},  {84, 2, 2, 0x37},  {85, 2, 2, 0x50},
    {86, 2, 2, 0x4B},  {88, 2, 2, 0x43},  {89, 2, 2, 0x27},  {90, 2, 2, 0x13},
    {91, 2, 2, 0x33},  {92, 2, 2, 0x38},  {93, 2, 2, 0x51},  {94, 2, 2, 0x4C},
    {96, 2, 2, 0x44},  {97, 2, 2, 0x2D},  {98, 2, 2, 0x2F},  {99, 2, 2, 0x34},
    {100, 2, 1, 0x20}, {101, 2, 2, 0x4F}, {102, 2, 2, 0x4D}, {104, 2, 2, 0x45},
    {105, 2, 2, 0x2A}, {106, 2, 2, 0x30}, {107, 2, 2, 0x28}, {108, 2, 2, 0x31},
    {109, 2, 2, 0x52}, {110, 2, 2, 0x4E}, {112, 2, 2, 0x53}, {113, 2, 2, 0x54},
    {114, 2, 2, 0x55}, {115, 2, 2, 0x56}, {116, 2, 2, 0x57}, {117, 2, 2, 0x58},
    {118, 2, 2, 0x64}, {119, 2, 2, 0x87},  // K45, K56
    {120, 2, 2, 0x5F}, {121, 2, 2, 0x60}, {122, 2, 2, 0x61}, {123, 2, 2, 0x5C},
    {124, 2, 2, 0x5D}, {125, 2, 2, 0x5E},
};

// Area by command: base memory and its size.
struct Area {
    // Null marks an area name that poke does not know.
    uint8_t *data;
    size_t size;
};

// Accepts a transfer only if it fits in one frame's data and lies within the area. Testing offset
// <= size before length <= size - offset keeps the subtraction from wrapping, so offset+length
// never overflows. Example: size 100, offset 90, length 20 fails because 20 > 10.
bool inRange(size_t offset, size_t length, size_t size) {
    return length <= device::kFrameData && offset <= size && length <= size - offset;
}

}  // namespace

// Built once, on the first call, as a function-local static. Positions missing from kFactoryMatrix
// (87, 95, 103 and 111) stay zero. The highest position, 125, writes index 377, so kMatrixSize
// must be at least 378.
const std::array<uint8_t, device::kMatrixSize> &factoryDefaultMatrix() {
    static const auto m = [] {
        std::array<uint8_t, device::kMatrixSize> out{};
        for (const Entry &e : kFactoryMatrix) {
            out[e.position * 3] = e.cls;
            out[e.position * 3 + 1] = e.sub;
            out[e.position * 3 + 2] = e.value;
        }
        return out;
    }();
    return m;
}

// Assigning a braced list to the std::array replaces the whole block, so bytes after the eighth
// become zero. Profile 0 and any number outside 1 and 2 take the default case.
std::array<uint8_t, device::kLightBlockSize> factoryLightBlock(int profile) {
    // The first profile runs effect 1 colourful at brightness 4, speed 2 (the program's
    // own default block); the second effect 5 in one blue colour, the third the
    // user-defined per-key colours. The blocks differ so that each profile's offsets show
    // in what is read back. Report rate index 0, colour choice red, trigger kind 0.
    std::array<uint8_t, device::kLightBlockSize> block{};
    switch (profile) {
    case 1: block = {5, 3, 2, 0, 0, 0, 160, 255}; break;
    case 2: block = {20, 5, 2, 0, 1, 255, 255, 255}; break;
    default: block = {1, 4, 2, 0, 1, 255, 255, 255}; break;
    }
    block[25] = 255;  // second colour red, third colour blue, both single-coloured
    block[32] = 255;
    return block;
}

// The profile argument is ignored, and every profile gets the same colours. kKeyColourStride must
// be at least kMatrixSize for the fill to stay inside the array.
std::array<uint8_t, device::kKeyColourStride> factoryKeyColours(int) {
    // Every LED of the key table white; the area beyond the 126 positions stays dark.
    std::array<uint8_t, device::kKeyColourStride> colours{};
    std::fill(colours.begin(), colours.begin() + device::kMatrixSize, uint8_t{255});
    return colours;
}

// Firmware goes into bytes 8 and 9 low byte first: 0x0201 gives info[8]=0x01 and info[9]=0x02.
// Profile and macroUnits are cut to one byte. At most 32 modes are copied from byte 12 on; the
// default 19 fill bytes 12 to 30, and the rest of info stays zero.
Keyboard::Keyboard(const KeyboardOptions &o) {
    std::memcpy(info.data(), kInfoTag, sizeof kInfoTag);
    info[8] = static_cast<uint8_t>(o.firmware & 0xFF);
    info[9] = static_cast<uint8_t>(o.firmware >> 8);
    info[10] = static_cast<uint8_t>(o.profile);
    info[11] = static_cast<uint8_t>(o.macroUnits);
    for (size_t i = 0; i < o.modes.size() && i < 32; ++i) info[12 + i] = o.modes[i];
    defaultMatrix = factoryDefaultMatrix();
    // Each profile p sits at p times the stride of its area. Since light is kLightAreaSize long,
    // bytes beyond the three blocks stay zero.
    for (int p = 0; p < 3; ++p) {
        std::copy(defaultMatrix.begin(), defaultMatrix.end(),
                  matrices.begin() + p * device::kMatrixSize);
        auto block = factoryLightBlock(p);
        std::copy(block.begin(), block.end(), light.begin() + p * device::kLightBlockSize);
        auto keys = factoryKeyColours(p);
        std::copy(keys.begin(), keys.end(), colours.begin() + p * device::kKeyColourStride);
    }
    // 128 bytes per macro unit: the default 255 units give 32640 bytes.
    macro.assign(static_cast<size_t>(o.macroUnits) * 128, 0xFF);
}

// Copies at most kFrameSize bytes of the request. The request is logged before the drop check, so
// dropped frames still show in the log.
std::optional<ReportFrame> Keyboard::receive(const uint8_t *request, size_t length) {
    ReportFrame req;
    std::memcpy(req.bytes.data(), request, std::min(length, device::kFrameSize));
    logFrame('>', req.bytes.data());
    // A dropped request is neither executed nor counted toward runAfter.
    if (drop_ > 0) {
        --drop_;
        return std::nullopt;
    }
    ReportFrame reply;
    // The reply starts from the request's first eight bytes. Byte 7 is then overwritten with the
    // status, and seal runs afterwards so the status is part of the sealed frame.
    std::memcpy(reply.bytes.data(), req.bytes.data(), 8);
    uint8_t status;
    // An injected refusal skips execute entirely, so the keyboard's memory is left unchanged.
    if (refuse_ > 0) {
        --refuse_;
        status = refuseStatus_;
    } else {
        status = execute(req, reply);
    }
    reply.bytes[7] = status;
    reply.seal();
    logFrame('<', reply.bytes.data());
    // Every answered request counts, refused ones included. With runAfter(2, cmd), the first reply
    // leaves after_ at 1 and the second moves cmd into due_ for takeDueCommand.
    if (after_ > 0 && --after_ == 0) due_ = std::move(afterCommand_);
    return reply;
}

uint8_t Keyboard::execute(const ReportFrame &req, ReportFrame &reply) {
    // Only report ID 4, the command report of commandReportDescriptor, is served. The checksum is
    // checked before any command is looked at.
    if (req.bytes[0] != 4) return kRefused;
    if (req.storedChecksum() != device::frameChecksum(req.bytes.data())) return kBadChecksum;
    const size_t len = req.length(), off = req.offset();
    auto readArea = [&](const uint8_t *base, size_t size) {
        if (!inRange(off, len, size)) return kRefused;
        std::memcpy(reply.data(), base + off, len);
        return kOk;
    };
    // A forgotten write is checked and answered like any other; only its bytes are lost.
    auto forgetting = [&] {
        // Consumes one count per write that has already passed its checks. A write refused by
        // inRange or by the profile test leaves the count as it was.
        if (forget_ == 0) return false;
        --forget_;
        return true;
    };
    auto writeArea = [&](uint8_t *base, size_t size) {
        if (!inRange(off, len, size)) return kRefused;
        if (!forgetting()) std::memcpy(base + off, req.data(), len);
        return kOk;
    };
    switch (req.command()) {
    // Batches nest; an unmatched end batch keeps the depth at zero rather than going negative.
    case device::CmdBeginBatch: ++batchDepth_; return kOk;
    case device::CmdEndBatch: batchDepth_ = std::max(0, batchDepth_ - 1); return kOk;
    // Sends the whole information block whatever offset and length were asked.
    case device::CmdReadDeviceInfo: std::memcpy(reply.data(), info.data(), info.size()); return kOk;
    case device::CmdWriteDeviceInfo:
        // The host may change the active profile; version, capacity and the offered
        // effects are the keyboard's own.
        if (req.data()[10] > 2) return kRefused;
        if (forgetting()) return kOk;
        std::memcpy(info.data(), req.data(), 8);
        info[10] = req.data()[10];
        return kOk;
    case device::CmdReadLightArea: {
        // A light read always answers 56 bytes from the offset, whatever was asked.
        if (off >= light.size()) return kRefused;
        std::memcpy(reply.data(), light.data() + off,
                    std::min(device::kFrameData, light.size() - off));
        return kOk;
    }
    // Writes stop at kLightUsed, so the spare tail of light can be read but never written by a
    // command.
    case device::CmdWriteLightArea: return writeArea(light.data(), kLightUsed);
    // No command writes the default matrix; only poke or loadState change it.
    case device::CmdReadDefaultMatrix: return readArea(defaultMatrix.data(), defaultMatrix.size());
    case device::CmdWriteKeyMatrix: return writeArea(matrices.data(), matrices.size());
    case device::CmdReadMacroArea: return readArea(macro.data(), macro.size());
    case device::CmdWriteMacroArea: return writeArea(macro.data(), macro.size());
    case device::CmdReadKeyMatrix: return readArea(matrices.data(), matrices.size());
    case device::CmdWriteKeyColours: return writeArea(colours.data(), colours.size());
    default: return kRefused;
    }
}

// Unlike commands, poke has no frame-size limit and goes through no fault or log. An empty byte
// list with offset equal to the size succeeds and writes nothing.
bool Keyboard::poke(const std::string &area, size_t offset, const std::vector<uint8_t> &bytes) {
    Area a{nullptr, 0};
    if (area == "info") a = {info.data(), info.size()};
    else if (area == "default") a = {defaultMatrix.data(), defaultMatrix.size()};
    else if (area == "matrix") a = {matrices.data(), matrices.size()};
    else if (area == "light") a = {light.data(), light.size()};
    else if (area == "colours") a = {colours.data(), colours.size()};
    else if (area == "macro") a = {macro.data(), macro.size()};
    // The same overflow-safe order as inRange: offset is checked against the size before size -
    // offset is taken.
    if (!a.data || offset > a.size || bytes.size() > a.size - offset) return false;
    std::copy(bytes.begin(), bytes.end(), a.data + offset);
    return true;
}

bool Keyboard::openFrameLog(const std::string &path) {
    closeFrameLog();
    // Append mode keeps lines from earlier runs. A log already open is closed first.
    log_ = std::fopen(path.c_str(), "a");
    return log_ != nullptr;
}

void Keyboard::closeFrameLog() {
    if (log_) std::fclose(log_);
    log_ = nullptr;
}

void Keyboard::logFrame(char dir, const uint8_t *frame) {
    if (!log_) return;
    // Two prefix characters, two hex digits per byte, a newline, and one spare byte that is never
    // written.
    char line[2 + 2 * device::kFrameSize + 2];
    line[0] = dir;
    line[1] = ' ';
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < device::kFrameSize; ++i) {
        line[2 + 2 * i] = hex[frame[i] >> 4];
        line[3 + 2 * i] = hex[frame[i] & 15];
    }
    line[2 + 2 * device::kFrameSize] = '\n';
    std::fwrite(line, 1, sizeof line - 1, log_);
    std::fflush(log_);
}

namespace {
// The parts of a state file that do not depend on the macro size, in the order loadState and
// saveState use. Light counts only kLightUsed, not the spare tail.
constexpr size_t kFixedStateSize =
    device::kDeviceInfoSize + device::kMatrixSize + kMatricesSize + kLightUsed + kColourAreaSize;
}  // namespace

size_t Keyboard::stateFileSize(int macroUnits) {
    return kFixedStateSize + static_cast<size_t>(macroUnits) * 128;
}

// Checks the file step by step before touching any member, so a refused file leaves the keyboard
// unchanged. ENOENT alone maps to Missing; any other stat error is refused with strerror's text.
Keyboard::StateLoad Keyboard::loadState(const std::string &path, std::string *why) {
    auto refuse = [&](const std::string &reason) {
        if (why) *why = path + ": " + reason;
        return StateLoad::Refused;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return StateLoad::Missing;
        return refuse(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return refuse("is a folder, not a state file");
    if (!S_ISREG(st.st_mode)) return refuse("is not a plain file");
    // The largest state file has 255 units of macro memory; anything longer is not one.
    if (static_cast<uint64_t>(st.st_size) > stateFileSize(255))
        return refuse("not a state file (" + std::to_string(st.st_size) +
                      " bytes; the largest is " + std::to_string(stateFileSize(255)) + ")");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // Retries on EINTR and stops at end of file or on an error. A short read leaves got below the
    // file size, and the length check further down then refuses the file.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    if (data.size() < kFixedStateSize || std::memcmp(data.data(), kInfoTag, sizeof kInfoTag) != 0)
        return refuse("not a state file (it does not start with the keyboard's information block)");
    // Byte 11 of the saved block gives the macro units, which fix the exact length expected. For
    // example, 255 units need stateFileSize(255).
    const int units = data[11];
    if (data.size() != stateFileSize(units))
        return refuse("not a state file (" + std::to_string(data.size()) +
                      " bytes, where a keyboard with " + std::to_string(units) +
                      " macro units saves " + std::to_string(stateFileSize(units)) + ")");
    const uint8_t *p = data.data();
    auto take = [&](uint8_t *dst, size_t n) {
        std::memcpy(dst, p, n);
        p += n;
    };
    take(info.data(), info.size());
    take(defaultMatrix.data(), defaultMatrix.size());
    take(matrices.data(), matrices.size());
    take(light.data(), kLightUsed);
    take(colours.data(), colours.size());
    // The macro area takes the rest of the file and is resized to the saved units, so
    // macroCapacity follows the file.
    macro.assign(p, static_cast<const uint8_t *>(data.data() + data.size()));
    return StateLoad::Loaded;
}

bool Keyboard::saveState(const std::string &path) const {
    // Writes beside the target and renames only after a successful flush, so a failed save returns
    // false and leaves any existing file at path untouched.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        auto put = [&](const uint8_t *d, size_t n) {
            out.write(reinterpret_cast<const char *>(d), static_cast<std::streamsize>(n));
        };
        put(info.data(), info.size());
        put(defaultMatrix.data(), defaultMatrix.size());
        put(matrices.data(), matrices.size());
        put(light.data(), kLightUsed);
        put(colours.data(), colours.size());
        put(macro.data(), macro.size());
        if (!out.flush()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace t44::sim
