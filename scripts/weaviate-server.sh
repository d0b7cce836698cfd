# Sourced by install-deps.sh and test.sh: the real Weaviate server releases the tests run (and
# `make run` starts), each built once from its Go module (github.com/weaviate/weaviate, program
# cmd/weaviate-server) into a cache folder outside the repository. Nothing of its source is kept
# in the repository.
#
# The releases are listed in scripts/weaviate.version, newest first: the newest release whose
# module and dependencies the Go module proxy serves and that builds with Go 1.26, and the newest
# patch of the minor release before it that does the same (v1.38.15 and later need
# github.com/weaviate/sroar v0.0.17 or v0.0.18, whose source the proxy refuses).

mapfile -t weaviate_versions < <(grep -v '^[[:space:]]*$' "$(dirname "${BASH_SOURCE[0]}")/weaviate.version" | tr -d '[:blank:]')
weaviate_cache="${XDG_CACHE_HOME:-$HOME/.cache}/kestrin"
# The newest release: the one `make run` starts and every browser flow runs against.
weaviate_version="${weaviate_versions[0]}"
weaviate_go_min_minor=26

# The server binary of a release.
weaviate_binary_of() { echo "$weaviate_cache/weaviate-$1/weaviate-server"; }
weaviate_binary="$(weaviate_binary_of "$weaviate_version")"

# Why the server cannot be built here, or nothing when it can.
weaviate_blocker() {
  if ! command -v go >/dev/null 2>&1; then
    echo "Go is not installed (Go 1.${weaviate_go_min_minor} or later builds it)"
    return
  fi
  local minor
  minor="$(go env GOVERSION | sed -n 's/^go1\.\([0-9]*\).*/\1/p')"
  if [[ -z "$minor" ]] || ((minor < weaviate_go_min_minor)); then
    echo "$(go env GOVERSION) is too old (Go 1.${weaviate_go_min_minor} or later builds it)"
  fi
}

# The one line said when a release is missing (default: the newest).
weaviate_missing_line() {
  local version="${1:-$weaviate_version}" reason
  reason="$(weaviate_blocker)"
  echo "the real Weaviate server ${version} is not built (${reason:-scripts/install-deps.sh builds it into $(dirname "$(weaviate_binary_of "$version")")}): the real-server tests cannot run against it"
}

# The releases not built yet, one a line.
weaviate_missing_versions() {
  local version
  for version in "${weaviate_versions[@]}"; do
    [[ -x "$(weaviate_binary_of "$version")" ]] || echo "$version"
  done
}

# Builds one release unless it is already there. Returns non-zero when it cannot.
weaviate_build_one() {
  local version="$1" binary dir
  binary="$(weaviate_binary_of "$version")"
  dir="$(dirname "$binary")"
  if [[ -x "$binary" ]]; then
    echo "install-deps: real Weaviate server ${version} present ($binary)"
    return 0
  fi
  local blocker
  blocker="$(weaviate_blocker)"
  if [[ -n "$blocker" ]]; then
    echo "install-deps: $(weaviate_missing_line "$version")" >&2
    return 1
  fi
  echo "install-deps: building the real Weaviate server ${version} with go install (several minutes, once)"
  mkdir -p "$dir"
  local start=$SECONDS
  # GOTOOLCHAIN=local: use this Go, never download another; CGO off: the server is pure Go.
  if ! GOBIN="$dir" GOTOOLCHAIN=local CGO_ENABLED=0 GOFLAGS=-buildvcs=false \
    nice -n 10 go install "github.com/weaviate/weaviate/cmd/weaviate-server@${version}"; then
    echo "install-deps: go install github.com/weaviate/weaviate/cmd/weaviate-server@${version} failed: the real-server tests cannot run against it" >&2
    return 1
  fi
  echo "install-deps: built $binary in $((SECONDS - start)) s"
}

# Builds every listed release that is missing. Returns non-zero when one could not be built.
weaviate_build() {
  local version status=0
  for version in "${weaviate_versions[@]}"; do
    weaviate_build_one "$version" || status=1
  done
  return $status
}
