# Sourced by the set-up scripts: installs, from Debian, those of the named
# packages that are not installed yet.
# install_missing [apt-get install option ...] -- package ...
# Sets SUDO (empty as root) and apt_updated=1 once it has run apt-get update.

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
apt_updated=0

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_missing() {
    local options=()
    while [[ "$1" != "--" ]]; do
        options+=("$1")
        shift
    done
    shift
    local missing=() p
    for p in "$@"; do
        installed "$p" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -q
    apt_updated=1
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${options[@]}" "${missing[@]}"
}
