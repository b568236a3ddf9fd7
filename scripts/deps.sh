#!/usr/bin/env bash
# Installs the Debian packages that Ortax needs and that are missing.
# Idempotent: when everything is there it touches nothing and does not
# refresh the package lists.
#   scripts/deps.sh run    what building and running needs
#   scripts/deps.sh test   that, plus what the tests need
set -euo pipefail

profile=${1:-test}
build_pkgs=(cmake ninja-build ccache g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-dejavu-core libsodium-dev libcurl4-openssl-dev)
# The mail tests run a small SMTP server with a certificate made on the spot;
# the Python package is tested with pytest and installed into a virtual
# environment with the system's setuptools.
test_pkgs=(clang libclang-rt-14-dev python3 openssl python3-pytest python3-venv python3-setuptools)

pkgs=("${build_pkgs[@]}")
if [ "$profile" = test ]; then
  pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
