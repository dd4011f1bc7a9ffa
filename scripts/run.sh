#!/usr/bin/env bash
# Builds and starts the program. Arguments go to the program, for example a document to open.
#
# The program talks to its web service for the account. Unless one already answers on this computer, the loopback
# service is started beside the program and stopped with it; the SMS codes it "sends" appear here in the terminal.
set -euo pipefail
root=$(dirname "$0")/..
port=18080

"$root/scripts/build.sh"

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
if ! listening; then
    "$root/build/bin/morvatelle-webservice" --port "$port" > >(grep --line-buffered -E '^(listening|sms) ') &
    service=$!
    trap 'kill "$service" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do
        listening && break
        sleep 0.1
    done
fi
"$root/build/bin/Morvatelle" "$@"
