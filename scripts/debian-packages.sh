# Sourced by the scripts that install what they need from Debian's packages, so that the rule is
# written once.
#   missing_packages PKG...       the ones not installed, one a line
#   install_missing WHO PKG...    installs those (as root, or with sudo), saying "WHO: installing
#                                 ..." on standard error; nothing is said when none is missing.
# Other builds on the same machine may hold dpkg's lock for a while: apt waits up to 15 minutes
# for it rather than fail.

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

install_missing() {
  local who=$1
  shift
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$who: these packages are missing and installing them needs root (or sudo): ${missing[*]}" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  echo "$who: installing ${missing[*]}" >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}
