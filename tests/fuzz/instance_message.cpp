// Any bytes from the local socket of the instance channel, as packets of any size over a
// real socket pair: a message is read only from a packet of exactly 8 bytes, and is then
// those bytes; any other packet is not one and ends the client; with nothing waiting the
// reader returns nothing and keeps the client. Only the two exact message and tag pairs
// ask for anything: a message with a wrong tag or number does nothing.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/Instance.h"
#include "shell/MainWindowMessages.h"
#include "support/FuzzCheck.h"

using namespace t44::shell;
using t44::test::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    FuzzedDataProvider in(data, size);

    bool closed = true;
    check(!readInstanceMessage(fds[0], &closed) && !closed);  // nothing waiting yet

    for (int packet = 0; packet < 8 && in.remaining_bytes() > 0; ++packet) {
        const size_t length = in.ConsumeIntegralInRange<size_t>(0, 40);
        const auto bytes = in.ConsumeBytes<uint8_t>(length);
        if (::send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size()))
            std::abort();

        const auto m = readInstanceMessage(fds[0], &closed);
        check(m.has_value() == (bytes.size() == 8));
        check(closed == !m.has_value());
        if (!m) continue;
        check(m == decodeInstanceMessage(bytes.data(), bytes.size()));
        const auto again = encodeInstanceMessage(*m);
        check(std::memcmp(again.data(), bytes.data(), 8) == 0);

        const auto request = requestOf(*m);
        const bool open = m->message == kMsgShow && m->tag == kTagOpen;
        const bool kill = m->message == kMsgKill && m->tag == kTagKill;
        check(request.has_value() == (open || kill));
        if (request) check(messageFor(*request) == *m);
    }

    // The client goes: the reader says so.
    ::close(fds[1]);
    check(!readInstanceMessage(fds[0], &closed) && closed);
    ::close(fds[0]);
    return 0;
}
