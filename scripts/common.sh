# Shared by scripts/run and scripts/test: package installation and the build.
set -euo pipefail
T44_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# t44_stop PID...: ends the processes, the last given first, and waits for each. Whatever a
# process ends with is ignored: under set -e a failing wait would stop the caller's clean-up
# half-way and leave the rest (an X server, a virtual keyboard) running.
t44_stop() {
    local i
    for ((i = $#; i >= 1; i--)); do
        kill "${!i}" 2>/dev/null || true
        wait "${!i}" 2>/dev/null || true
    done
}

# Installs the Debian packages that are missing (as root, or through sudo). INITRD=No in
# the caller's environment reaches the kernel package's hooks, which then make no initramfs.
t44_need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    # sudo drops the environment, so what apt-get and the hooks need is passed by env.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive ${INITRD:+INITRD="$INITRD"} \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# desktop-file-utils and appstream validate the desktop entries and the metainfo (a test);
# clang-format checks the layout of the C++ sources (a test, scripts/format).
# fonts-droid-fallback draws the Chinese column headings of the profile manager.
# udev gives udevadm, with which a test runs the udev rule over a fake sysfs tree.
# libclang-rt-dev holds clang's sanitizer and libFuzzer runtimes, which clang only recommends
# (installs here leave recommendations out).
T44_BUILD_PACKAGES=(g++ clang clang-format libclang-rt-dev cmake ninja-build pkg-config libgtest-dev
    libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev qt6-base-dev libgl-dev xvfb xauth
    libxcb1-dev trayer xdotool fonts-dejavu-core fonts-droid-fallback desktop-file-utils appstream udev)
# The kernel test boots Debian's kernel in qemu with a busybox initramfs.
T44_KERNEL_PACKAGES=(qemu-system-x86 linux-image-amd64 busybox-static cpio)

# t44_build DIR [cmake options...]: configure once, then build everything.
t44_build() {
    local dir="$1"; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$T44_ROOT" -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}
