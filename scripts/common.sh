# Shell helpers shared by the set-up scripts (sourced, not run).

log() { printf '[setup] %s\n' "$*" >&2; }

# Installs the Debian packages that are missing, updating the lists once.
apt_install() {
    local missing=()
    for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "apt-get install ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    if [ ! -f /tmp/.orbisk-apt-updated ]; then
        $sudo apt-get update -qq && touch /tmp/.orbisk-apt-updated
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
