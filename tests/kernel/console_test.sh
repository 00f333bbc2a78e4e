#!/usr/bin/env bash
# How the kernel test reads the machine's console (console.sh), over recorded consoles: the
# init script's first report glued to the firmware's unended "Booting from ROM.." line, the
# same report on a line of its own, and a machine whose init script never ran.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=console.sh
. "$HERE/console.sh"
FIXTURES="$HERE/fixtures"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

FAILED=0
expect() {   # expect WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        diff -u <(printf '%s\n' "$2") <(printf '%s\n' "$3") | tail -n +3 | sed 's/^/       /'
        FAILED=1
    fi
}

# console | what t44_console_boot gives | the reports expected ("-": none)
while IFS='|' read -r console boot reports; do
    cp "$FIXTURES/$console" "$TMP/console.log"
    t44_console_clean "$TMP/console.log"
    expect "$console: no escape sequence is left" "0" "$(grep -c $'\x1b' "$TMP/console.log")"
    expect "$console: boot report" "$boot" "$(t44_console_boot "$TMP/console.log")"
    want=""
    [ "$reports" = - ] || want="$(cat "$FIXTURES/$reports")"
    expect "$console: reports" "$want" "$(t44_console_reports "$TMP/console.log")"
done << 'CASES'
console-glued.log|5.4 1.67 6.1.0-58-amd64|console-reports.txt
console-own-line.log|5.4 1.67 6.1.0-58-amd64|console-reports.txt
console-no-init.log||-
CASES

exit "$FAILED"
