# Shared by the scripts of this folder, which run on Debian 12.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_packages=(cmake ninja-build g++ g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 googletest wine64-tools)
run_packages=(wine wine64 xvfb xauth fonts-wine fonts-liberation)

# How long an install waits for another install or update to finish.
lock_seconds=600

# install_packages NAME...: installs those that are missing.
install_packages() {
  local package missing=() root=()
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || root=(sudo)
  update_package_lists "${root[@]}"
  "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_seconds" install -y \
    --no-install-recommends "${missing[@]}"
}

# update_package_lists [sudo]: apt-get waits for the lock of the packages when told to, but not for that of the package
# lists, so the update is tried again while another one holds it.
update_package_lists() {
  local output waited
  for ((waited = 0; ; waited += 5)); do
    if output=$("$@" env LC_ALL=C apt-get update 2>&1); then
      printf '%s\n' "$output"
      return
    fi
    if [[ $output != *'Could not get lock'* ]] || ((waited >= lock_seconds)); then
      printf '%s\n' "$output" >&2
      return 1
    fi
    ((waited)) || echo 'Waiting for another update of the package lists to finish' >&2
    sleep 5
  done
}

# build x86|x64 [TARGET...]
build() {
  install_packages "${build_packages[@]}"
  [[ -f build/$1/build.ninja ]] || cmake --preset "$1"
  ninja -C "build/$1" "${@:2}"
}

# Gives this script a display of its own, until it ends.
start_display() {
  local number
  exec {display_pipe}< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
  display_process=$!
  read -r -t 60 -u "$display_pipe" number
  export DISPLAY=:$number
}

# start_wine [--own-display]: makes `wine` work in the project's own prefix, until this script ends.
start_wine() {
  install_packages "${run_packages[@]}"

  # The loader itself: Debian's `wine` command prefers a 32-bit one once that is installed.
  WINELOADER=$(dpkg -L wine64 | grep '/wine/wine64$')
  WINESERVER=$(dpkg -L wine64 | grep '/wine/wineserver64$')
  export WINELOADER WINESERVER WINEPREFIX=$PWD/build/wine WINEDEBUG=${WINEDEBUG:--all} LC_ALL=C.UTF-8
  # Without the debugger a crash ends the process with a failing status.
  export WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d'

  trap stop_wine EXIT
  if [[ ${1:-} == --own-display ]]; then start_display; fi
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" --persistent
  wine wineboot </dev/null &>"$WINEPREFIX/boot.log"
}

stop_wine() {
  "$WINESERVER" --kill || true
  "$WINESERVER" --wait
  if [[ -v display_process ]]; then
    kill "$display_process"
    wait "$display_process" || true
  fi
}

wine() {
  "$WINELOADER" "$@"
}

register_dlls() {
  wine regsvr32 /s build/x64/dist/xtFdtToolkit.dll
  wine regsvr32 /s build/x64/dist/QMR07_R20A.dll
}
