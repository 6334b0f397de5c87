# Sourced by the scripts here that speak for themselves, become root or ask apt for something, so
# that those are written once.
#   say WORDS...      one line on standard error in the script's name: "build-windows: WORDS"
#   root_at_hand      whether as_root can run anything: this is root, or sudo is there
#   as_root CMD...    CMD as root, or with sudo; with neither it says so and exits 1
#   apt_get ARGS...   apt-get as root, asking nothing. Other builds on the same machine may hold
#                     dpkg's lock for a while: it waits up to 15 minutes for it rather than fail.

say() { echo "$(basename "$0" .sh): $*" >&2; }

root_at_hand() { [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else say "this needs root (or sudo) for: $*"; exit 1
  fi
}

apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }
