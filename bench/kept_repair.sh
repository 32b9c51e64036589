#!/bin/bash
# kept_repair.sh BUILD_DIR [N] [ROUNDS] [MB]
#
# What keeping and repairing many files costs against what fetching them costs, through the NZB window
# and a real news server on 127.0.0.1. Posts N files (2000) of two small yEnc parts each (PostNzb), then
# times NzbDownload_bench:
#   a  the whole NZB into a fresh folder;
#   b  an NZB of only each file's first part into a fresh application folder: N files kept for repair;
#   c  the whole NZB imported again into that application folder, making the N kept files whole in place;
#   d  (before c) the whole NZB into another, empty downloads folder of a copy of the application folder b
#      left, without its part files: a whole download with N kept records of another folder about.
# Each run's JSON line is printed with its name ("run") and its process's CPU time in front; the last line
# holds the ratios b/a, c/a and d/a of the download times and of the CPU times. The goals: b and c each
# within x1.5 of a, and d as a (no run costs more for records of other folders). Before that line, each
# ratio beyond x1.5 is said in words ("ratio c/a 1.62 passes x1.5: ..."), or that none is: a lookup that
# reads every record or row again for each file (the kept files by name, the rows by their keys) shows
# there. The exit status does not follow the ratios: a busy machine moves them.
# Then one post of MB megabytes (400; 0 for none) in parts of 700 KiB, fetched whole (w) and without its middle
# part (k: kept at full length for repair, the hole inside), the two alternating: keeping a large post costs
# at most x1.15 of fetching it whole, as its checksum is taken while its bytes are placed and never by
# reading the file again. Their lines come before the last one, named "w" and "k", then the ratio k/w in
# words ("ratio k/w 1.08 within x1.15", or "... passes x1.15: ...") and a line of its own:
# {"post_mb": MB, "parts": N, "rounds": R, "w_seconds": S, "k_seconds": S, "k_over_w": R, "goal": 1.15,
#  "cpu_k_over_w": R}.
# Each run is timed ROUNDS times (3), each round in fresh folders, and the ratios are of the medians: on a
# machine busy with other work a single run's times vary two- to threefold, its CPU time too. Exits 1 when
# a run does not end as it should: a and d make every file, b keeps every file, c makes every kept file
# whole from the second parts alone, and the files made in place are those a made.
#
# Uses the INN of DROVANA_NNTP_PORT when it is set (tests/e2e/run.sh --with sets it); otherwise starts a
# private one through tests/e2e/run.sh (root), and exits 77 when none can run. Its folders go in
# KEPT_REPAIR_DIR (default /dev/shm, else /var/tmp) and are removed at the end.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: kept_repair.sh BUILD_DIR [N] [ROUNDS] [MB]" >&2; exit 2; }
BUILD=$(cd "$1" && pwd)
N=${2:-2000}
ROUNDS=${3:-3}
MB=${4:-400}
BENCH="$BUILD/bench/NzbDownload_bench"
POST="$BUILD/bench/PostNzb"
for b in "$BENCH" "$POST"; do
    [ -x "$b" ] || { echo "kept_repair.sh: $b missing (cmake --build $1 --target $(basename "$b"))" >&2; exit 2; }
done

if [ -z "${DROVANA_NNTP_PORT:-}" ]; then
    # run.sh runs the command without a server when INN cannot start here; KEPT_REPAIR_NO_START (the test
    # suite's pass) never starts one.
    if [ -n "${KEPT_REPAIR_STARTED:-}" ] || [ -n "${KEPT_REPAIR_NO_START:-}" ]; then
        echo "kept_repair.sh: skipped, no INN on 127.0.0.1 (DROVANA_NNTP_PORT)"
        exit 77
    fi
    KEPT_REPAIR_STARTED=1 exec bash "$HERE/../tests/e2e/run.sh" --with bash "$HERE/kept_repair.sh" "$BUILD" "$N" \
        "$ROUNDS" "$MB"
fi

# Every folder of the runs, the fresh application folder of a among them (TMPDIR), in one place: tmpfs by
# default, so that a disk's syncs, the same per file in every run and shared with whatever else writes to
# that disk, neither hide the suite's own work in the ratios nor make them vary from run to run.
PLACE=${KEPT_REPAIR_DIR:-}
if [ -z "$PLACE" ]; then
    PLACE=/var/tmp
    [ -d /dev/shm ] && [ -w /dev/shm ] && PLACE=/dev/shm
fi
TMP=$(mktemp -d "$PLACE/drovana-kept-repair.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
export TMPDIR=$TMP QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$TMP/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
SERVER=(--host 127.0.0.1 --port "$DROVANA_NNTP_PORT")

echo "folders in $TMP; posting $N files of 2 parts to 127.0.0.1:$DROVANA_NNTP_PORT" >&2
"$POST" "${SERVER[@]}" --posts "$N" --parts 2 --part-bytes 3000 --nzb "$TMP/whole.nzb" \
    --first-parts-nzb "$TMP/first.nzb" >&2

# run NAME ARGS...: one NzbDownload_bench run; its JSON line on stdout, with the run's name and the CPU time
# of its whole process (start-up and import as well) in front. A run that leaves a row not made exits 1,
# which b always does (its files are kept, not made).
run() {
    local name=$1 line cpu TIMEFORMAT='%U %S'
    shift
    { time "$BENCH" "${SERVER[@]}" "$@" >"$TMP/$name.out" 2>"$TMP/$name.log" || true; } 2>"$TMP/$name.cpu"
    line=$(tail -n 1 "$TMP/$name.out")
    case "$line" in
        '{"files"'*) ;;
        *) echo "kept_repair.sh: run $name printed no result; its log:" >&2; tail -n 20 "$TMP/$name.log" >&2
           exit 1 ;;
    esac
    cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$TMP/$name.cpu")
    echo "{\"run\": \"$name\", \"cpu_seconds\": $cpu, ${line#\{}"
}
field() { sed -E "s/.*\"$1\": ([0-9.]+).*/\1/" <<<"$2"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

A=() B=() C=() D=() CA=() CB=() CC=() CD=()
for r in $(seq 1 "$ROUNDS"); do
    rm -rf "$TMP/a" "$TMP/b" "$TMP/app" "$TMP/d" "$TMP/app-d"
    la=$(run a --nzb "$TMP/whole.nzb" --out "$TMP/a")
    echo "$la"
    lb=$(run b --nzb "$TMP/first.nzb" --out "$TMP/b" --app "$TMP/app")
    echo "$lb"
    cp -a "$TMP/app" "$TMP/app-d"
    rm -rf "$TMP/app-d/Tibbex Parts"
    ld=$(run d --nzb "$TMP/whole.nzb" --out "$TMP/d" --app "$TMP/app-d" --reimport)
    echo "$ld"
    lc=$(run c --nzb "$TMP/whole.nzb" --out "$TMP/b" --app "$TMP/app" --reimport)
    echo "$lc"
    # What each run must have done: a and d make every file from every article; b keeps every file (makes
    # none, fetches every first part); c fetches only the second parts and makes every kept file whole; the
    # files of b and d are those of a.
    made_a=$(field files "$la") made_b=$(field files "$lb") got_b=$(field articles "$lb")
    made_c=$(field files "$lc") got_c=$(field articles "$lc")
    made_d=$(field files "$ld") got_d=$(field articles "$ld")
    if [ "$made_a" != "$N" ] || [ "$made_b" != 0 ] || [ "$got_b" != "$N" ] || [ "$made_c" != "$N" ] \
        || [ "$got_c" != "$N" ] || [ "$made_d" != "$N" ] || [ "$got_d" != $((2 * N)) ]; then
        echo "kept_repair.sh: round $r: expected a and d to make $N files, b to keep $N from $N articles and" \
             "c to make $N from $N articles" >&2
        exit 1
    fi
    if ! diff -rq "$TMP/a" "$TMP/b" >&2 || ! diff -rq "$TMP/a" "$TMP/d" >&2; then
        echo "kept_repair.sh: round $r: the files repaired in place or fetched again differ from those of a" >&2
        exit 1
    fi
    A+=("$(field seconds "$la")") B+=("$(field seconds "$lb")") C+=("$(field seconds "$lc")")
    D+=("$(field seconds "$ld")")
    CA+=("$(field cpu_seconds "$la")") CB+=("$(field cpu_seconds "$lb")") CC+=("$(field cpu_seconds "$lc")")
    CD+=("$(field cpu_seconds "$ld")")
done

med() { printf '%s\n' "$@" | median; }

if [ "$MB" -gt 0 ]; then
    PART=716800
    PARTS=$(( (MB * 1000000 + PART - 1) / PART ))
    [ "$PARTS" -ge 3 ] || PARTS=3
    echo "posting one post of $MB MB in $PARTS parts" >&2
    "$POST" "${SERVER[@]}" --posts 1 --parts "$PARTS" --part-bytes "$PART" --nzb "$TMP/big.nzb" \
        --lacking-nzb "$TMP/big-lacking.nzb" >&2
    W=() K=() CW=() CK=()
    for r in $(seq 1 "$ROUNDS"); do
        rm -rf "$TMP/w" "$TMP/k" "$TMP/app-k"
        lw=$(run w --nzb "$TMP/big.nzb" --out "$TMP/w")
        echo "$lw"
        rm -rf "$TMP/w"
        lk=$(run k --nzb "$TMP/big-lacking.nzb" --out "$TMP/k" --app "$TMP/app-k")
        echo "$lk"
        # w makes the file from every article; k keeps it at its full length from all but one.
        kept=$(find "$TMP/k" -maxdepth 1 -type f -size "$((PARTS * PART))c" | wc -l)
        if [ "$(field files "$lw")" != 1 ] || [ "$(field articles "$lw")" != "$PARTS" ] \
            || [ "$(field files "$lk")" != 0 ] || [ "$(field articles "$lk")" != $((PARTS - 1)) ] \
            || [ "$kept" != 1 ]; then
            echo "kept_repair.sh: round $r: expected w to make the post from $PARTS articles and k to keep it" \
                 "at full length from $((PARTS - 1))" >&2
            exit 1
        fi
        W+=("$(field seconds "$lw")") K+=("$(field seconds "$lk")")
        CW+=("$(field cpu_seconds "$lw")") CK+=("$(field cpu_seconds "$lk")")
    done
    rm -rf "$TMP/k" "$TMP/app-k"
    awk -v mb="$MB" -v parts="$PARTS" -v r="$ROUNDS" -v w="$(med "${W[@]}")" -v k="$(med "${K[@]}")" \
        -v cw="$(med "${CW[@]}")" -v ck="$(med "${CK[@]}")" '
    function ratio(x, y) { return y > 0 ? x / y : 0 }
    BEGIN {
        goal = 1.15
        x = ratio(k, w)
        # As it is printed: 1.154 is no more than 1.15.
        if (sprintf("%.2f", x) + 0 <= goal) printf "ratio k/w %.2f within x%.2f\n", x, goal
        else printf "ratio k/w %.2f passes x%.2f: keeping a large post costs more than fetching it whole\n", x, goal
        printf "{\"post_mb\": %d, \"parts\": %d, \"rounds\": %d, \"w_seconds\": %.3f, \"k_seconds\": %.3f, ", mb, parts, r, w, k
        printf "\"k_over_w\": %.2f, \"goal\": 1.15, \"cpu_k_over_w\": %.2f}\n", x, ratio(ck, cw)
    }'
fi

awk -v n="$N" -v r="$ROUNDS" -v place="$PLACE" -v a="$(med "${A[@]}")" -v b="$(med "${B[@]}")" \
    -v c="$(med "${C[@]}")" -v d="$(med "${D[@]}")" -v ca="$(med "${CA[@]}")" -v cb="$(med "${CB[@]}")" \
    -v cc="$(med "${CC[@]}")" -v cd="$(med "${CD[@]}")" '
function ratio(x, y) { return y > 0 ? x / y : 0 }
# Says a ratio beyond the goal in words; counts them.
function over(kind, name, x, what) {
    # As it is printed: 1.504 is no more than 1.50.
    if (sprintf("%.2f", x) + 0 <= goal) return 0
    printf "%s %s %.2f passes x%.1f: %s\n", kind, name, x, goal, what
    return 1
}
BEGIN {
    goal = 1.5
    keeping = "keeping files for repair costs more than fetching them"
    repairing = "repairing kept files in place costs more than fetching them"
    elsewhere = "the records of another folder cost a download that has no use for them"
    passed = over("ratio", "b/a", ratio(b, a), keeping) + over("ratio", "c/a", ratio(c, a), repairing) \
        + over("ratio", "d/a", ratio(d, a), elsewhere) + over("cpu ratio", "b/a", ratio(cb, ca), keeping) \
        + over("cpu ratio", "c/a", ratio(cc, ca), repairing) + over("cpu ratio", "d/a", ratio(cd, ca), elsewhere)
    if (!passed) printf "ratios b/a, c/a and d/a within x%.1f, of the download times and of the CPU times\n", goal
    printf "{\"posts\": %d, \"rounds\": %d, \"folder\": \"%s\", ", n, r, place
    printf "\"a_seconds\": %.3f, \"b_seconds\": %.3f, \"c_seconds\": %.3f, \"d_seconds\": %.3f, ", a, b, c, d
    printf "\"b_over_a\": %.2f, \"c_over_a\": %.2f, \"d_over_a\": %.2f, \"goal\": 1.5, ", ratio(b, a), ratio(c, a), ratio(d, a)
    printf "\"cpu_b_over_a\": %.2f, \"cpu_c_over_a\": %.2f, \"cpu_d_over_a\": %.2f}\n", ratio(cb, ca), ratio(cc, ca), ratio(cd, ca)
}'
