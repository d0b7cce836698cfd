# A minimal Debian 12 folder to install the desktop package into, for its test and the start-up
# benchmark of the installed program. Source this file; needs root (or sudo), debootstrap and a
# Debian mirror. It holds the essential packages and the package's dependencies, nothing else, so
# a program that runs there runs on any Debian 12 with the dependencies the package names.
#
# The folder is made once per dependency list, under ~/.cache/kestrin ($XDG_CACHE_HOME when set), and
# never changed afterwards: each use lays an overlay on it in a mount namespace of its own, so what an
# installation writes goes to a work folder and every mount ends with the process that made it.

debian_mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
debian_suite=bookworm

# Runs a command as root: directly, or through sudo for a normal user.
as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

debian_mirror_reachable() {
  curl -fsS -m 15 -o /dev/null "$debian_mirror/dists/$debian_suite/Release"
}

# The package names of a .deb's Depends field, comma-separated: versions left out, and of
# alternatives ("a | b") the first.
deb_dependency_names() {
  dpkg-deb --field "$1" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v '^$' |
    LC_ALL=C sort -u | paste -sd, -
}

# Prints the Debian root for the dependencies of the package DEB, made first when missing.
debian_root() {
  local names cache root fresh
  names="$(deb_dependency_names "$1")"
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/kestrin"
  root="$cache/debian-12-$(printf '%s' "$names" | sha256sum | cut -c1-12)"
  if [[ ! -e $root/.complete ]]; then
    mkdir -p "$cache"
    echo "debian-root: debootstrap $debian_suite with $names into $root" >&2
    # Made beside its final place and moved there when whole: a broken or concurrent run leaves no
    # half-made root under the final name.
    fresh="$(mktemp -d "$root.XXXXXX")"
    chmod 755 "$fresh"
    # apt-get, not debootstrap's --include, installs the dependencies: only apt resolves virtual
    # packages such as the D-Bus session bus that GTK's settings backend needs.
    if ! as_root debootstrap --variant=minbase "$debian_suite" "$fresh" "$debian_mirror" >&2 ||
      ! as_root unshare --mount --propagation private sh -euc '
        mount -t proc proc "$1/proc"
        chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $2
        chroot "$1" apt-get clean' debian-root "$fresh" "${names//,/ }" >&2; then
      as_root rm -rf "$fresh"
      return 1
    fi
    as_root touch "$fresh/.complete"
    as_root mv -T "$fresh" "$root" 2>/dev/null || as_root rm -rf "$fresh"
  fi
  echo "$root"
}

# debian_root_run ROOT WORK COMMAND...: runs COMMAND inside ROOT with an overlay whose changes go
# to the folder WORK (kept between calls, so a later call sees what an earlier one installed), with
# /proc, /dev, /sys and the X server's sockets (/tmp/.X11-unix) of this machine.
debian_root_run() {
  local root="$1" work="$2"
  shift 2
  mkdir -p "$work/upper" "$work/work" "$work/merged"
  as_root env DISPLAY="${DISPLAY:-}" unshare --mount --propagation private bash -euc '
    root="$1" work="$2"
    shift 2
    merged="$work/merged"
    mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/work" "$merged"
    mount -t proc proc "$merged/proc"
    mount --rbind /dev "$merged/dev"
    mount --rbind /sys "$merged/sys"
    mkdir -p /tmp/.X11-unix "$merged/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$merged/tmp/.X11-unix"
    exec chroot "$merged" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      DISPLAY="$DISPLAY" "$@"
  ' debian-root "$root" "$work" "$@"
}

# start_xvfb FOLDER: starts Xvfb on a free display number, sets DISPLAY and xvfb_pid. Its log goes
# to FOLDER/xvfb.log.
start_xvfb() {
  local folder="$1" i
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
  xvfb_pid=$!
  for ((i = 0; i < 300; i++)); do
    [[ -s $folder/display ]] && break
    sleep 0.1
  done
  [[ -s $folder/display ]] || return 1
  export DISPLAY=":$(head -n 1 "$folder/display")"
}

# wait_for_window SECONDS: prints the id of the visible window "Kestrin DB" once there is one; fails
# after SECONDS. Asks every 20 ms (xdotool's own --sync waits half a second between looks).
wait_for_window() {
  local deadline=$((SECONDS + $1)) window
  while ((SECONDS < deadline)); do
    window="$(xdotool search --onlyvisible --name '^Kestrin DB$' 2>/dev/null | head -n 1)" || true
    [[ -n $window ]] && { echo "$window"; return 0; }
    sleep 0.02
  done
  return 1
}
