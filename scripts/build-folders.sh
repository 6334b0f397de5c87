# Sourced by the scripts that take the Linux and the Windows build folder on their command line
# (scripts/run-windows-tests.sh, scripts/run-demo-windows.sh), so that reading them is written
# once.
#   read_build_folders ARG...   --build-dir DIR into $build_dir and --windows-build-dir DIR into
#                               $windows_dir, each left as the script set it when not given;
#                               anything else: the usage on standard error and exit 2

read_build_folders() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
      --windows-build-dir) windows_dir=${2:?--windows-build-dir needs a folder}; shift ;;
      *) echo "usage: $0 [--build-dir DIR] [--windows-build-dir DIR]" >&2; exit 2 ;;
    esac
    shift
  done
}
