# Sourced by the scripts that cross-build Qt for Windows from Debian's own source and keep it in
# the cache (build-windows-qt.sh for qtbase, build-windows-qtsvg.sh for Qt's SVG module), so that
# fetching the source, compiling it with a log and trusting a cached build are written once. The
# caller has sourced common.sh (say, as_root, apt_get).
#   source_known PACKAGE VERSION     whether apt knows that source package's version
#   ensure_deb_src PACKAGE VERSION   deb-src entries beside the configured Debian archives, as
#                                    far as needed for apt to know it; exits when it cannot
#   dsc_sha256 PACKAGE VERSION       the .dsc's SHA256 from the archive's signed index
#   fetch_source WORK PACKAGE VERSION SHA256
#                                    apt-get source into WORK, the .dsc checked; the unpacked
#                                    tree moved to WORK/src. 1 when apt could not fetch it, and
#                                    $fetch_problem says why in one line ($fetch_refused is 1 when
#                                    the archive itself said it has not the files, rather than a
#                                    line or a mirror failing for a while); apt's own words are kept
#                                    in the cache's last-failed-source-PACKAGE.log
#   answer_file PACKAGE VERSION DSC  where the archive's answer "no such source to be had" is
#                                    remembered, for this package's version and what apt knows of
#                                    it now (DSC: the .dsc's SHA256, empty when it knows none)
#   run_with_progress WHO LOG CMD... CMD with its output in LOG, and every $progress_every
#                                    seconds (30) a line "WHO: step N of M (P %) ..., log: LOG"
#                                    from ninja's count in LOG
#   configure_logged LOG KEPT CMD... CMD, a configure, in a subshell with its output in LOG; when it
#                                    fails, LOG's last 40 lines are shown and LOG is kept as KEPT,
#                                    said in one line, and the script exits 1
#   compile_logged WHO LOG KEPT CMD...
#                                    CMD, a compile, by run_with_progress; when it fails, its first
#                                    20 errors (or LOG's last 40 lines) are shown, and LOG is kept
#                                    as KEPT as above
#   cache_valid PREFIX KEY           whether PREFIX is a whole build for KEY
#   publish_cache TREE PREFIX KEY KEY_TEXT
#                                    the manifest and the stamp written into TREE, which then
#                                    replaces PREFIX in one rename
# The cache is ${XDG_CACHE_HOME:-~/.cache}/velorin ($velorin_cache); one build at a time in it:
# lock_cache holds its lock (file descriptor 9) until unlock_cache.

velorin_cache=${XDG_CACHE_HOME:-$HOME/.cache}/velorin

# --- Debian's source ------------------------------------------------------------------------
# The deb-src entries go beside the configured ones, one for each Debian archive that is
# already there (same mirror, suites, components and key), and for nothing else. They stay once
# the source is fetched: every later run reads the source's checksum from them for the cache's
# key, and a build in another clone or cache may be between its check and its fetch.
deb_src_list=/etc/apt/sources.list.d/velorin-deb-src.list
deb_src_sources=/etc/apt/sources.list.d/velorin-deb-src.sources
is_debian_uri='debian\.org|/debian(-security)?/?$'

one_line_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$f" != "$deb_src_list" ] || continue
    # deb [options] URI suite components: the URI is the first word after the options.
    sed -n 's/^[[:space:]]*deb[[:space:]]\+//p' "$f" | awk -v re="$is_debian_uri" '
      { line = $0; uri = line; sub(/^\[[^]]*\][[:space:]]*/, "", uri); split(uri, w, /[[:space:]]+/)
        if (w[1] ~ re) print "deb-src " line }'
  done
}

deb822_entries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$deb_src_sources" ] || continue
    # One stanza per paragraph; fields that go on over several lines (an inline Signed-By
    # key) are kept as they are. Only stanzas of binary archives, enabled, at a Debian URI.
    awk -v re="$is_debian_uri" '
      function flush() {
        if (n && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && types !~ /deb-src/ &&
            uris ~ re && tolower(enabled) != "no") {
          print "Types: deb-src"
          for (i = 1; i <= n; i++) print body[i]
          print ""
        }
        n = 0; types = ""; uris = ""; enabled = ""
      }
      /^#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { types = $0; sub(/^Types:[[:space:]]*/, "", types); next }
      /^Enabled:/ { enabled = $2 }
      /^URIs:/ { uris = $0; sub(/^URIs:[[:space:]]*/, "", uris) }
      { body[++n] = $0 }
      END { flush() }' "$f"
  done
}

source_known() { apt-cache showsrc "$1" 2>/dev/null | grep -qx "Version: $2"; }

ensure_deb_src() {
  local package=$1 version=$2
  source_known "$package" "$version" && return 0
  local lines stanzas
  lines=$(one_line_entries)
  stanzas=$(deb822_entries)
  if [ -z "$lines" ] && [ -z "$stanzas" ]; then
    say "no Debian archive is configured in /etc/apt/sources.list(.d), so there is no source to fetch"
    exit 1
  fi
  say "adding deb-src entries for the configured Debian archives"
  local note="# Debian's source packages for the archives configured beside this file (scripts/build-windows-qt.sh).
# Kept for the Windows builds' later runs, which read the sources' checksums here; remove it while none runs."
  if [ -n "$lines" ]; then printf '%s\n%s\n' "$note" "$lines" | as_root tee "$deb_src_list" >/dev/null; fi
  if [ -n "$stanzas" ]; then printf '%s\n%s\n' "$note" "$stanzas" | as_root tee "$deb_src_sources" >/dev/null; fi
  apt_get update -qq
  source_known "$package" "$version" || { say "Debian's archives offer no $package source of version $version"; exit 1; }
}

# The .dsc's checksum, as apt has it from the archive's signed index, without downloading.
dsc_sha256() {
  apt-get source --print-uris -qq "$1=$2" 2>/dev/null |
    awk '$2 ~ /\.dsc$/ { for (i = 4; i <= NF; i++) if ($i ~ /^SHA256:/) { sub(/^SHA256:/, "", $i); print $i } }' |
    head -n 1
}

fetch_source() {
  local work=$1 package=$2 version=$3 sha=$4
  say "fetching Debian's $package $version source"
  # dpkg-source's warnings about Debian's own patches are no concern of ours; shown on failure.
  if ! (cd "$work" && apt-get source -qq "$package=$version") >"$work/source.log" 2>&1; then
    local log=$velorin_cache/last-failed-source-$package.log reason
    cp "$work/source.log" "$log"
    fetch_refused=0
    if grep -q '^E: Failed to fetch .* 404 ' "$log"; then
      reason="the archive lists it but does not have its files (404 Not Found)"
      fetch_refused=1
    else
      reason=$(sed -n 's/^E: //p' "$log" | head -n 1)
    fi
    fetch_problem="apt-get source $package=$version failed: ${reason:-see the log}; apt's words are in $log"
    return 1
  fi
  local dsc_file
  dsc_file=$(ls "$work/${package}_"*.dsc)
  [ "$(sha256sum < "$dsc_file" | cut -d' ' -f1)" = "$sha" ] ||
    { say "the downloaded $(basename "$dsc_file") does not match the archive's checksum"; exit 1; }
  mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*")" "$work/src"
}

# An answer of the archive's about a source is kept under what it was given for: the package,
# its version, the configured Debian archives and what apt knows of that source now, so that
# another mirror, another version or a source index that changed asks again.
answer_file() {
  local archives
  archives=$(one_line_entries; deb822_entries)
  echo "$velorin_cache/answers/$1-$(printf '%s\n' "$1 $2" "dsc $3" "$archives" | sha256sum | cut -c1-16).none"
}

# --- Progress -------------------------------------------------------------------------------
# A long compile says how far it is. The build runs in the foreground, so that Ctrl-C reaches it
# as before; the reporter beside it is this routine's and goes when the build ends, and on any
# other way out with stop_progress, which the callers' EXIT traps call.
progress_every=${progress_every:-30}
progress_pid=

report_progress() {
  local who=$1 log=$2 started=$SECONDS ticks=0 step
  while :; do
    sleep 1
    ticks=$((ticks + 1))
    [ $((ticks % progress_every)) -eq 0 ] || continue
    # ninja writes "[N/M] what it does" a line.
    step=$(tail -c 65536 "$log" 2>/dev/null | grep -o '^\[[0-9]*/[0-9]*\]' | tail -n 1 | tr -d '[]' || true)
    if [ -n "$step" ]; then
      echo "$who: step ${step%/*} of ${step#*/} ($(( ${step%/*} * 100 / ${step#*/} )) %)," \
        "$(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s in; log: $log" >&2
    else
      echo "$who: no step done yet, $(( SECONDS - started )) s in; log: $log" >&2
    fi
  done
}

stop_progress() {
  [ -n "$progress_pid" ] || return 0
  kill "$progress_pid" 2>/dev/null || true
  wait "$progress_pid" 2>/dev/null || true
  progress_pid=
}

run_with_progress() {
  local who=$1 log=$2 status=0
  shift 2
  report_progress "$who" "$log" &
  progress_pid=$!
  "$@" >"$log" 2>&1 || status=$?
  stop_progress
  return $status
}

# A failed step's log is kept out of the build folder, which goes when the build ends.
give_up_keeping_log() {
  local what=$1 log=$2 kept=$3
  cp "$log" "$kept"
  say "$what failed; the whole log is in $kept"
  exit 1
}

configure_logged() {
  local log=$1 kept=$2
  shift 2
  ("$@") >"$log" 2>&1 && return 0
  tail -n 40 "$log" >&2
  give_up_keeping_log configure "$log" "$kept"
}

compile_logged() {
  local who=$1 log=$2 kept=$3
  shift 3
  run_with_progress "$who" "$log" "$@" && return 0
  grep -E -m 20 'FAILED:|error:' "$log" >&2 || tail -n 40 "$log" >&2
  give_up_keeping_log "the build" "$log" "$kept"
}

# --- The cache ------------------------------------------------------------------------------
# A cached build is used only when its stamp, written last, names the same key and every file
# the manifest lists is still there with the same contents.
cache_valid() {
  local prefix=$1 key=$2
  [ -f "$prefix/velorin-qt.stamp" ] && [ "$(cat "$prefix/velorin-qt.stamp")" = "$key" ] &&
    (cd "$prefix" && sha256sum --quiet --strict -c velorin-qt.manifest >/dev/null 2>&1)
}

publish_cache() {
  local tree=$1 prefix=$2 key=$3 key_text=$4
  # Stamp last: the manifest covers every file, the stamp says the tree is whole.
  printf '%s\n' "$key_text" > "$tree/velorin-qt.key"
  (cd "$tree" && find . -type f ! -name velorin-qt.manifest -print0 | LC_ALL=C sort -z |
     xargs -0 sha256sum > velorin-qt.manifest)
  printf '%s\n' "$key" > "$tree/velorin-qt.stamp"
  rm -rf "$prefix"
  mv -T "$tree" "$prefix"
}

lock_cache() {
  mkdir -p "$velorin_cache"
  exec 9>"$velorin_cache/.lock"
  flock 9
}

unlock_cache() { flock -u 9; }
