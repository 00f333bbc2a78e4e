# Reading the test machine's serial console as run-vm.sh records it: one line per console
# line, led by the host's seconds since qemu started ("5.4 Booting from ROM..").
# The init script reports in lines that hold the marker "T44: ". A marker need not start its
# line: the firmware does not end its last line ("Booting from ROM..") and a kernel message
# can stand in front, so the marker is looked for anywhere and what follows it is the report.

# t44_console_clean FILE: drops the firmware's screen-clearing escape sequences, in place.
t44_console_clean() {
    sed -i 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1bc//g' "$1"
}

# t44_console_reports FILE: the text after the first marker of each line that has one.
t44_console_reports() {
    awk '{ i = index($0, "T44: "); if (i > 0) print substr($0, i + 5) }' "$1"
}

# t44_console_boot FILE: "HOST GUEST KERNEL" from the init script's first report, "boot
# UPTIME KERNEL": the host's seconds when the line came, the guest's uptime and its kernel
# release. Prints nothing when the init script never reported.
t44_console_boot() {
    awk '{
        i = index($0, "T44: boot ")
        if (i == 0) next
        n = split(substr($0, i + 10), w, " ")
        if ($1 ~ /^[0-9]+(\.[0-9]+)?$/ && n >= 2 && w[1] ~ /^[0-9]+(\.[0-9]+)?$/) {
            print $1, w[1], w[2]
            exit
        }
    }' "$1"
}
