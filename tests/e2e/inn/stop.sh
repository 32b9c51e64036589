#!/bin/bash
# stop.sh PORT [--wipe]
#
# Stops the innd that start.sh PORT started (pid from its state folder) and the nnrpd readers it forked,
# by pid only. --wipe also removes the instance's state folder.
set -uo pipefail

PORT=""
WIPE=0
for a in "$@"; do
    case "$a" in
        --wipe) WIPE=1 ;;
        -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
        [0-9]*) PORT=$a ;;
        *) echo "stop.sh: unknown argument $a" >&2; exit 2 ;;
    esac
done
[ -n "$PORT" ] || { echo "usage: stop.sh PORT [--wipe]" >&2; exit 2; }
INNBIN=${INNBIN:-/usr/lib/news/bin}
STATE=${DROVANA_INN_STATE:-/var/tmp/drovana-inn/$PORT}
PIDFILE="$STATE/drovana.pid"

children_of() {   # direct children of pid $1; no subshells, forks are slow in some sandboxes
    local f line rest pid
    for f in /proc/[0-9]*/stat; do
        { read -r line < "$f"; } 2>/dev/null || continue
        rest=${line##*) }                  # drop "pid (comm) ", leaving "state ppid ..."
        rest=${rest#* }
        pid=${f#/proc/}; pid=${pid%/stat}
        [ "${rest%% *}" = "$1" ] && echo "$pid"
    done
    return 0
}
is_our_innd() {   # pid runs innd with this instance's inn.conf
    [ -r "/proc/$1/cmdline" ] || return 1
    tr '\0' ' ' < "/proc/$1/cmdline" | grep -q 'innd' || return 1
    tr '\0' '\n' < "/proc/$1/environ" 2>/dev/null | grep -qx "INNCONF=$STATE/etc/inn.conf"
}

if [ ! -f "$PIDFILE" ]; then
    echo "stop.sh: nothing recorded for port $PORT ($PIDFILE missing)"
else
    PID=$(cat "$PIDFILE")
    if ! kill -0 "$PID" 2>/dev/null; then
        echo "stop.sh: innd pid $PID is not running"
    elif ! is_our_innd "$PID"; then
        echo "stop.sh: pid $PID is not this instance's innd; not touching it" >&2
        exit 1
    else
        # readers first, while innd can still reap them
        KIDS=""
        for k in $(children_of "$PID"); do
            grep -q nnrpd "/proc/$k/cmdline" 2>/dev/null && KIDS="$KIDS $k"
        done
        for k in $KIDS; do kill -TERM "$k" 2>/dev/null; done
        for _ in $(seq 1 20); do
            alive=""; for k in $KIDS; do kill -0 "$k" 2>/dev/null && alive=1; done
            [ -z "$alive" ] && break; sleep 0.1
        done
        # innd can take minutes to notice SIGTERM: shut it down through its control socket first
        INNCONF="$STATE/etc/inn.conf" setpriv --reuid=news --regid=news --init-groups -- \
            "$INNBIN/ctlinnd" -s -t 10 shutdown "drovana stop" 2>/dev/null || kill -TERM "$PID" 2>/dev/null
        for _ in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$PID" 2>/dev/null; then
            kill -TERM "$PID" 2>/dev/null; sleep 1
            kill -0 "$PID" 2>/dev/null && kill -KILL "$PID" 2>/dev/null
        fi
        echo "stop.sh: stopped innd pid $PID${KIDS:+ and nnrpd$KIDS}"
    fi
    rm -f "$PIDFILE"
fi
if [ "$WIPE" = 1 ]; then
    case "$STATE" in /|"") ;; *) rm -rf "$STATE"; echo "stop.sh: removed $STATE" ;; esac
fi
