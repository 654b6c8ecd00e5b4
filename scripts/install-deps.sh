#!/bin/sh
# Installs, with apt-get, only the Debian packages this project needs that are
# not installed yet. Quiet and quick when everything is already there.
set -eu

# chromium: the test that opens the LD reports in a real browser.
# plink1.9: the test that reads a written pedigree dataset with it.
PACKAGES="build-essential cmake libgtest-dev libbenchmark-dev libboost-dev \
libpng-dev zlib1g-dev libxxhash-dev libfreetype-dev libfontconfig1-dev fonts-freefont-ttf libga-dev \
clang libclang-rt-14-dev chromium plink1.9"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "install-deps: missing packages:$missing (run as root or install sudo)" >&2
        exit 1
    fi
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
