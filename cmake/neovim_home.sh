# Sourced by the Neovim tests: exits 77, which CTest counts as skipped, when nvim is not
# installed; else gives Neovim a home of its own in $home, removed on exit, so that no
# configuration of the machine's takes part.
if ! command -v nvim >/dev/null 2>&1; then
    echo "SKIP: nvim is not installed (Debian: apt-get install neovim)"
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_DATA_HOME="$home/data"
export XDG_CONFIG_HOME="$home/config" HOME="$home"
