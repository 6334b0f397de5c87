# Sourced by the scripts that install what they need from Debian's packages, so that the rule is
# written once.
#   missing_packages PKG...       the ones not installed, one a line
#   install_missing WHO PKG...    installs those (as root, or with sudo), saying "WHO: installing
#                                 ..." on standard error; nothing is said when none is missing.
# Becoming root and apt's wait for dpkg's lock are common.sh's (apt_get).

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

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
  if ! root_at_hand; then
    echo "$who: these packages are missing and installing them needs root (or sudo): ${missing[*]}" >&2
    return 1
  fi
  echo "$who: installing ${missing[*]}" >&2
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
