# Sourced by the scripts that run the program against the device simulator for a while and end
# both themselves (scripts/run-demo.sh, scripts/run-demo-windows.sh, scripts/screenshot-windows.sh),
# so that starting the simulator and ending the children are written once.
#   start_simulator PROGRAM LINK   velorin-devsim (PROGRAM) in the background, its terminal
#                                  linked at LINK; its pid in $sim; returns once the link is
#                                  there (5 s at most). The simulator's first line, its
#                                  terminal's path, goes to this function's standard output.
#   end_children PID...            SIGTERM to each, then waits for them all; an empty or
#                                  finished one is passed over
# A background child of a script ignores Ctrl-C, so the script that started one ends it itself.

start_simulator() {
  local program=$1 link=$2
  "$program" --link "$link" &
  sim=$!
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
}

end_children() {
  local child
  for child in "$@"; do
    kill "$child" 2>/dev/null || true
  done
  for child in "$@"; do
    wait "$child" 2>/dev/null || true
  done
}
