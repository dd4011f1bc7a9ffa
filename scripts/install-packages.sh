#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need. Does nothing when all are there.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config python3
    qtbase5-dev libqt5svg5-dev libqt5websockets5-dev
    libprotobuf-dev protobuf-compiler
    liblz4-dev libquazip1-qt5-dev zlib1g-dev
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
    libcurl4-openssl-dev libssl-dev openssl
    libqt5sql5-sqlite # the loopback web service keeps its accounts in SQLite
    libgl-dev libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
    xvfb xauth fonts-noto-cjk
    qttranslations5-l10n # Qt's own Chinese texts for the standard dialogs
    desktop-file-utils xdg-utils shared-mime-info # the launcher and file types are checked as the desktop reads them
    xdotool # drives the running program in the desktop checks
    libxcb1-dev # the dialogs ask the X server whether a compositing manager runs
    # the export tests read the files back with other programs, and the benchmark compares with them
    python3-psd-tools python3-pil imagemagick gifsicle ffmpeg
    libmypaint-dev # the dab benchmark compares with it; the program does not use it
)

missing=()
for package in "${packages[@]}"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null) =~ (^|$'\n')installed ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

as_root=()
((EUID == 0)) || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
