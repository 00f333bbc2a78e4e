// Exchanges per second through transact() against the virtual keyboard, and in the
// same run a raw request/reply ping-pong on the same kind of socket to the same
// keyboard: the ratio is what the protocol layer costs.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../tests/support/VirtualKeyboard.h"
#include "device/Protocol.h"

using namespace t44;

static void BM_Transact(benchmark::State &state) {
    test::InProcessKeyboard kb;
    kb.stopFrameLog();
    if (!kb.connect()) {
        state.SkipWithError("no keyboard");
        return;
    }
    device::ReportFrame req = device::ReportFrame::request(device::CmdReadDeviceInfo, 44), reply;
    for (auto _ : state) {
        if (device::transact(req.bytes.data(), 64, reply.bytes.data(), 64, nullptr) != 1)
            state.SkipWithError("exchange failed");
    }
    state.SetItemsProcessed(state.iterations());
}

static void BM_RawPingPong(benchmark::State &state) {
    test::InProcessKeyboard kb;
    kb.stopFrameLog();
    const int fd = test::connectSocket(kb.dir() + "/dev/hidraw0");
    if (fd < 0) {
        state.SkipWithError("connect failed");
        return;
    }
    device::ReportFrame req = device::ReportFrame::request(device::CmdReadDeviceInfo, 44), reply;
    for (auto _ : state) {
        ::send(fd, req.bytes.data(), 64, 0);
        ::recv(fd, reply.bytes.data(), 64, 0);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RawPingPong)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Transact)->MinTime(1.0)->UseRealTime();
BENCHMARK_MAIN();
