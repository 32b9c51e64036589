#!/bin/bash
# start.sh PORT [--auth] [--mode-reader] [--fresh]
#
# Starts a private INN instance (innd, which forks an nnrpd per reader) on 127.0.0.1:PORT only and waits
# for its greeting.
#   --auth         readers must log on first: AUTHINFO USER tester / AUTHINFO PASS secret
#                  (without it anonymous readers may read and post; tester/secret is still accepted
#                  and a wrong password gets 481)
#   --mode-reader  treat 127.0.0.1 as a feeding peer, as Debian's stock set-up does: clients get the
#                  transit greeting and must send MODE READER
#   --fresh        wipe the instance's spool, overview, history and groups first
#
# All state lives in $DROVANA_INN_STATE (default /var/tmp/drovana-inn/PORT): its own inn.conf (used
# through INNCONF), readers.conf, active file, history, spool, overview, logs, pid. /etc/news is not
# touched, so several instances can run side by side. stop.sh PORT stops exactly this innd.
# Needs root (innd runs as user news) and setup.sh run once.
set -euo pipefail

PORT=""
MODE=open
FRESH=0
PEER=0
for a in "$@"; do
    case "$a" in
        --auth) MODE=auth ;;
        --fresh) FRESH=1 ;;
        --mode-reader) PEER=1 ;;
        -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
        [0-9]*) PORT=$a ;;
        *) echo "start.sh: unknown argument $a" >&2; exit 2 ;;
    esac
done
[ -n "$PORT" ] || { echo "usage: start.sh PORT [--auth] [--mode-reader] [--fresh]" >&2; exit 2; }

INNBIN=${INNBIN:-/usr/lib/news/bin}
STATE=${DROVANA_INN_STATE:-/var/tmp/drovana-inn/$PORT}
GROUPS_TO_MAKE=${DROVANA_INN_GROUPS:-"alt.binaries.test alt.binaries.pictures.test alt.binaries.multimedia.test alt.binaries.empty.test alt.test misc.test"}
USER_NAME=tester
USER_PASS=secret
t0=$(date +%s%N)

[ "$(id -u)" = 0 ] || { echo "start.sh: run as root" >&2; exit 1; }
[ -x "$INNBIN/innd" ] && [ -x "$INNBIN/nnrpd" ] || {
    echo "start.sh: $INNBIN/innd missing - run setup.sh first" >&2; exit 1; }
id news >/dev/null 2>&1 || { echo "start.sh: no user news - run setup.sh first" >&2; exit 1; }

if [ -f "$STATE/drovana.pid" ]; then
    old=$(cat "$STATE/drovana.pid")
    if [ -n "$old" ] && kill -0 "$old" 2>/dev/null && grep -q innd "/proc/$old/cmdline" 2>/dev/null; then
        echo "start.sh: innd already running on port $PORT (pid $old); run stop.sh $PORT first" >&2
        exit 1
    fi
    rm -f "$STATE/drovana.pid"
fi
if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    echo "start.sh: 127.0.0.1:$PORT is already in use" >&2; exit 1
fi

if [ "$FRESH" = 1 ] && [ -d "$STATE" ]; then
    case "$STATE" in /|"") echo "start.sh: refusing to wipe '$STATE'" >&2; exit 1 ;; esac
    rm -rf "$STATE"
fi
mkdir -p "$STATE"/{etc,db,log,run,filter,http} \
         "$STATE"/spool/{articles,overview,incoming/tmp,outgoing,archive}

cat > "$STATE/etc/inn.conf" <<EOF
# private inn.conf of a Drovana test instance (written by start.sh)
organization:       "drovana test server"
pathhost:           drovana.test
domain:             localdomain
fromhost:           localhost.localdomain
server:             127.0.0.1
mta:                "/bin/true %s"
mailcmd:            /bin/true
ovmethod:           tradindexed
hismethod:          hisv6
enableoverview:     true
wireformat:         true
storeonxref:        true
port:               $PORT
bindaddress:        127.0.0.1
maxconnections:     100
artcutoff:          0
maxartsize:         16000000
localmaxartsize:    16000000
nnrpdloadlimit:     0
nicekids:           0
nicennrpd:          0
initialtimeout:     60
clienttimeout:      1800
readerswhenstopped: true
allownewnews:       true
nnrpdcheckart:      true
addinjectiondate:   true
pgpverify:          false
doinnwatch:         false
keywords:           false
status:             0
timer:              0
logartsize:         true
logsitename:        true
logipaddr:          true
docancels:          "require-auth"
pathnews:           $INNBIN/..
pathbin:            $INNBIN
pathcontrol:        $INNBIN/control
pathfilter:         $STATE/filter
pathetc:            $STATE/etc
pathdb:             $STATE/db
pathhttp:           $STATE/http
pathlog:            $STATE/log
pathrun:            $STATE/run
pathspool:          $STATE/spool
patharticles:       $STATE/spool/articles
pathoverview:       $STATE/spool/overview
pathincoming:       $STATE/spool/incoming
pathtmp:            $STATE/spool/incoming/tmp
pathoutgoing:       $STATE/spool/outgoing
patharchive:        $STATE/spool/archive
EOF

# No peers: every TCP connection, 127.0.0.1 included, is a reader handed to nnrpd. Local injection (the
# nnrpd POST hand-off) goes through innd's UNIX socket.
printf 'streaming:       true\nmax-connections: 8\n' > "$STATE/etc/incoming.conf"
if [ "$PEER" = 1 ]; then
    printf 'peer ME {\n    hostname: "localhost, 127.0.0.1, ::1"\n}\n' >> "$STATE/etc/incoming.conf"
fi
echo 'ME:!*/!local::' > "$STATE/etc/newsfeeds"
printf 'method tradspool {\n    newsgroups: *\n    class: 0\n}\n' > "$STATE/etc/storage.conf"
printf '/remember/:11\n*:A:1:90:never\n' > "$STATE/etc/expire.ctl"

# ckpasswd -f reads crypt(3) hashes; a fixed salt keeps the file reproducible.
HASH=$(openssl passwd -6 -salt drovanasalt "$USER_PASS")
printf '%s:%s\n' "$USER_NAME" "$HASH" > "$STATE/etc/passwd"

if [ "$MODE" = auth ]; then
    DEFAULT_USER=""
    USERS="$USER_NAME"
else
    DEFAULT_USER='    default: "<anonymous>"'
    USERS="<anonymous>, $USER_NAME"
fi
cat > "$STATE/etc/readers.conf" <<EOF
auth "drovana" {
    hosts: "127.0.0.1, localhost, ::1, stdin"
    auth: "ckpasswd -f $STATE/etc/passwd"
$DEFAULT_USER
}
access "drovana" {
    users: "$USERS"
    newsgroups: "*"
    access: RPNA
    addcanlockuser: none
}
EOF

if [ ! -f "$STATE/db/active" ]; then
    printf 'control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\njunk 0000000000 0000000001 n\n' \
        > "$STATE/db/active"
    printf 'control\tVarious control messages (no posting)\ncontrol.cancel\tCancel messages (no posting)\njunk\tUnfiled articles (no posting)\n' \
        > "$STATE/db/newsgroups"
    : > "$STATE/db/active.times"
fi
chown -R news:news "$STATE"
chmod 640 "$STATE/etc/passwd"
export INNCONF="$STATE/etc/inn.conf"
asnews() { setpriv --reuid=news --regid=news --init-groups -- "$@"; }
if [ ! -f "$STATE/db/history.dir" ]; then
    asnews touch "$STATE/db/history"
    asnews "$INNBIN/makedbz" -i -o -s 100000 >/dev/null
fi

# innd refuses to run as root. -f keeps it in the foreground so $! is innd itself; setsid gives it a
# session of its own so it outlives this shell.
setsid setpriv --reuid=news --regid=news --init-groups -- \
    "$INNBIN/innd" -f </dev/null >>"$STATE/log/innd.stdout" 2>&1 &
PID=$!
echo "$PID" > "$STATE/drovana.pid"

GREETING=""
for _ in $(seq 1 200); do           # up to 20 s
    if ! kill -0 "$PID" 2>/dev/null; then
        echo "start.sh: innd exited; see $STATE/log/ (errlog, innd.stdout, news.err)" >&2
        tail -n 20 "$STATE/log/innd.stdout" "$STATE/log/errlog" 2>/dev/null >&2 || true
        rm -f "$STATE/drovana.pid"
        exit 1
    fi
    if { exec 3<>"/dev/tcp/127.0.0.1/$PORT"; } 2>/dev/null; then
        if IFS= read -r -t 10 GREETING <&3; then
            printf 'QUIT\r\n' >&3 || true
            exec 3<&- 3>&-
            break
        fi
        exec 3<&- 3>&-
    fi
    sleep 0.1
done
GREETING=${GREETING%$'\r'}
case "$GREETING" in
    200*|201*) ;;
    *) echo "start.sh: no greeting on 127.0.0.1:$PORT (got '$GREETING')" >&2; exit 1 ;;
esac

# ctlinnd newgroup (not an edit of the active file) so NEWGROUPS sees the groups too.
for g in $GROUPS_TO_MAKE; do
    if ! grep -q "^$g " "$STATE/db/active"; then
        asnews "$INNBIN/ctlinnd" -s newgroup "$g" y drovana
        printf '%s\tDrovana test group\n' "$g" >> "$STATE/db/newsgroups"
    fi
done

t1=$(date +%s%N)
echo "start.sh: innd pid $PID on 127.0.0.1:$PORT, mode $MODE$([ "$PEER" = 1 ] && echo ' +mode-reader'), state $STATE, $(( (t1 - t0) / 1000000 )) ms"
echo "start.sh: greeting: $GREETING"
