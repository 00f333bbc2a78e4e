// halvex-t44-hidraw-role: the udev rule's helper. Given the sysfs folder of one hidraw
// node of the keyboard, it reads the node's report descriptor and prints
//   HALVEX_T44_ROLE=command|event|other
// for IMPORT{program}; the rule opens only the command and event nodes to the user at the
// computer. Whatever cannot be read or understood is "other", so it stays closed.

#include <cstdio>
#include <cstring>

#include "device/InterfaceRole.h"

int main(int argc, char **argv) {
    if (argc != 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: halvex-t44-hidraw-role /sys/devices/.../hidraw/hidrawN\n");
        return 2;
    }
    const auto role = t44::device::roleOfNode(argv[1]);
    std::printf("HALVEX_T44_ROLE=%s\n", t44::device::roleName(role));
    return 0;
}
