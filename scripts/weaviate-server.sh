# Sourced by install-deps.sh and test.sh: the real Weaviate server the tests run, built once
# from its Go module (github.com/weaviate/weaviate, program cmd/weaviate-server) into a cache
# folder outside the repository. Nothing of its source is kept in the repository.
#
# The release is pinned in scripts/weaviate.version: the newest release whose module and
# dependencies the Go module proxy serves and that builds with Go 1.26.

weaviate_version="$(tr -d '[:space:]' <"$(dirname "${BASH_SOURCE[0]}")/weaviate.version")"
weaviate_dir="${XDG_CACHE_HOME:-$HOME/.cache}/kestrin/weaviate-${weaviate_version}"
weaviate_binary="$weaviate_dir/weaviate-server"
weaviate_go_min_minor=26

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

# The one line said when the server is missing.
weaviate_missing_line() {
  local reason
  reason="$(weaviate_blocker)"
  echo "the real Weaviate server ${weaviate_version} is not built (${reason:-scripts/install-deps.sh --test builds it into $weaviate_dir}): the real-server tests cannot run"
}

# Builds the server unless this version is already there. Returns non-zero when it cannot.
weaviate_build() {
  if [[ -x "$weaviate_binary" ]]; then
    echo "install-deps: real Weaviate server ${weaviate_version} present ($weaviate_binary)"
    return 0
  fi
  local blocker
  blocker="$(weaviate_blocker)"
  if [[ -n "$blocker" ]]; then
    echo "install-deps: $(weaviate_missing_line)" >&2
    return 1
  fi
  echo "install-deps: building the real Weaviate server ${weaviate_version} with go install (several minutes, once)"
  mkdir -p "$weaviate_dir"
  local start=$SECONDS
  # GOTOOLCHAIN=local: use this Go, never download another; CGO off: the server is pure Go.
  if ! GOBIN="$weaviate_dir" GOTOOLCHAIN=local CGO_ENABLED=0 GOFLAGS=-buildvcs=false \
    nice -n 10 go install "github.com/weaviate/weaviate/cmd/weaviate-server@${weaviate_version}"; then
    echo "install-deps: go install github.com/weaviate/weaviate/cmd/weaviate-server@${weaviate_version} failed: the real-server tests cannot run" >&2
    return 1
  fi
  echo "install-deps: built $weaviate_binary in $((SECONDS - start)) s"
}
