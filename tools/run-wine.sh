# Sourced by tools/run and tools/demo/wifi: the Wine prefix, virtual display and session that
# build/windows/wine-run uses for them, in build/windows/run-wine, apart from the tests' own in
# build/windows/wine. A dock started there meets no test's dock, its stand-in libraries and
# registry overrides stay in that prefix, and ending its Wine ends no test's. One run at a time
# holds the folder's lock (descriptor 8, which the Wine daemons must not inherit: give each
# command that may start them 8>&-).
BRIM_WINE_ROOT=$(pwd)/build/windows/run-wine
export BRIM_WINE_ROOT
mkdir -p "$BRIM_WINE_ROOT"
exec 8>"$BRIM_WINE_ROOT/run.lock"
if ! flock -n 8; then
  echo "$0: another tools/run is using $BRIM_WINE_ROOT; end it first (its dock's menu, or Ctrl+C)" >&2
  exit 1
fi
