#!/bin/sh
# setup.sh - install (or repair) INN 2 for the end-to-end tests. Run as root; idempotent.
#
# inn2's postinst aborts ("hostname does not resolve or domain not set in inn.conf") on machines whose
# host name has no dot, which is every container. /etc/news/inn.conf belongs to inn2-inews, which
# configures fine on its own: install it first, give inn.conf a domain, then install inn2. A machine
# left with a half-configured inn2 is repaired by the same edit and "dpkg --configure -a".
# No system-wide innd is started; start.sh runs private instances.
set -eu
export DEBIAN_FRONTEND=noninteractive
CONF=/etc/news/inn.conf
t0=$(date +%s.%N)

[ "$(id -u)" = 0 ] || { echo "setup.sh: run as root" >&2; exit 1; }

installed() { [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | cut -c1-2)" = "ii" ]; }

# Keep maintainer scripts from starting daemons; removed again on exit if we made it.
made_policy=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    made_policy=1
fi
cleanup() { [ -z "$made_policy" ] || rm -f /usr/sbin/policy-rc.d; }
trap cleanup EXIT

# setkey KEY VALUE: replace an active or commented line of inn.conf, else append one
setkey() {
    if grep -qE "^$1:" "$CONF"; then
        sed -i -E "s|^$1:.*|$1: $2|" "$CONF"
    elif grep -qE "^#$1:" "$CONF"; then
        sed -i -E "0,/^#$1:.*/s|^#$1:.*|$1: $2|" "$CONF"
    else
        printf '%s: %s\n' "$1" "$2" >> "$CONF"
    fi
}
fix_inn_conf() {
    [ -f "$CONF" ] || return 0
    grep -qE '^domain:[[:space:]]*[^[:space:]]' "$CONF" && return 0
    setkey domain      localdomain
    setkey pathhost    drovana.test
    setkey fromhost    localhost.localdomain
    setkey server      127.0.0.1
    # should anything ever start the system-wide innd, it stays on loopback
    setkey bindaddress 127.0.0.1
    echo "setup.sh: set domain, pathhost, fromhost, server and bindaddress in $CONF"
}

if ! installed inn2 || ! installed inn2-inews; then
    apt-cache policy inn2 2>/dev/null | grep -q 'Candidate: [0-9]' || apt-get update -qq
    fix_inn_conf
    dpkg --configure -a || true
    installed inn2-inews || apt-get install -y -q --no-install-recommends inn2-inews
    fix_inn_conf
    apt-get install -y -q --no-install-recommends inn2
else
    fix_inn_conf
fi
dpkg --configure -a
command -v openssl >/dev/null || apt-get install -y -q --no-install-recommends openssl

installed inn2 || { echo "setup.sh: inn2 is not installed" >&2; exit 1; }
/usr/lib/news/bin/innconfval pathdb >/dev/null   # fails loudly if inn.conf is still bad
t1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" 'BEGIN { printf "setup.sh: inn2 ready in %.1f s\n", b - a }'
