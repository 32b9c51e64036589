#!/usr/bin/env bash
# Builds the toolkit with the fuzz targets under libFuzzer (clang, ASan, UBSan) into build-fuzz/ and runs
# each target briefly from a small seed corpus made here. One line per target; non-zero on a crash.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/build-fuzz"
SECONDS_PER_TARGET="${FUZZ_SECONDS:-20}"
CXX="${FUZZ_CXX:-clang++}"
mkdir -p "$OUT/obj"
FLAGS=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I"$ROOT/src")

# The toolkit, and the few parsers of outside input elsewhere that need neither Qt nor SQLite.
PLAIN=(
  "$ROOT"/src/toolkit/*.cpp
  "$ROOT"/src/framework/{Base64Stream,UUCoderStream,TextInputStream,FolderItem,LongBinaryStream,RegularFile,Text}.cpp
  "$ROOT"/src/setup/NewsgroupsReply.cpp
  "$ROOT"/src/app/CodeMessageFileParse.cpp
  "$ROOT"/src/nzb/{NZBReader,NZBParts}.cpp
  "$ROOT"/src/news/{Overview,PartList,TerminatorScan}.cpp
  "$ROOT"/src/repair/OutputLines.cpp
)
# Objects and targets are built JOBS at a time; an object is rebuilt only when its source or a header
# changed.
JOBS="${FUZZ_JOBS:-3}"
throttle() { while (($(jobs -rp | wc -l) >= JOBS)); do wait -n || true; done; }
objs=()
for src in "${PLAIN[@]}"; do
  dir="$(basename "$(dirname "$src")")"
  obj="$OUT/obj/$dir-$(basename "${src%.cpp}").o"
  if [[ ! -f "$obj" || "$src" -nt "$obj" || -n "$(find "$ROOT/src" -name '*.h' -newer "$obj")" ]]; then
    rm -f "$obj"
    throttle
    "$CXX" "${FLAGS[@]}" -c "$src" -o "$obj" &
  fi
  objs+=("$obj")
done
wait
for obj in "${objs[@]}"; do
  [[ -f "$obj" ]] || { echo "fuzz: toolkit build failed ($obj)"; exit 1; }
done

seed() {  # a few articles of each kind
  local dir="$1"
  mkdir -p "$dir"
  printf 'From: a\r\nSubject: b\r\n\r\n=ybegin line=128 size=3 name=a.bin\r\n=ypart begin=1 end=3\r\nabc=J=}\r\n=yend size=3 part=1 pcrc32=12345678 crc32=9abcdef0\r\n' >"$dir/yenc"
  printf '=ybegin size=2 name=x\r\n..=@=\r\n=YEND\r\n=yend crc32=0\r\n' >"$dir/probe"
  printf 'From: a\r\n\r\nbegin 644 pic.jpg\r\n#86)C\r\n`\r\nend\r\n.\r\n' >"$dir/uu"
  printf 'From: a\r\n\r\n--=_NextPart_1\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename="a.jpg"\r\n\r\nQUJD\r\n--=_NextPart_1--\r\n' >"$dir/b64"
  printf '&amp;lt; &#x3C; &quot;' >"$dir/xml"
  printf '\x03<nzb>\r\n<file poster="p" subject="a &amp; b.rar (1/2)">\r\n<groups>\r\n<group>alt.binaries.x</group>\r\n</groups>\r\n<segments>\r\n<segment bytes="100" number="1">a%%b,c@x</segment>\r\n<segment number="2" bytes="9223372036854775000">b@x</segment>\r\n</segments>\r\n</file>\r\n</nzb>\r\n' >"$dir/nzb"
  printf '\x05224 overview follows\r\n12\tsubj (1/2)\tme\tdate\t<id@x>\t\t4500\t30\r\n.\r\n' >"$dir/overview"
  printf '\x04\x04220 0 <a@b> article\r\n..dotted\r\nline\r\n.\r\n' >"$dir/article"
  printf '\x02Loading "set.par2".\nScanning: "a.rar": 10.5%%\rTarget: "a.rar" - damaged. Found 9 of 10 data blocks.\r\nExtracting  a.txt   OK\nFailed      b   (checksum error)\n' >"$dir/output"
  printf '1-100-5,2-200-6,x,-,3--' >"$dir/parts"
}

status=0
for src in "$ROOT"/fuzz/*_fuzz.cpp; do
  name="$(basename "${src%.cpp}")"
  rm -f "$OUT/$name"
  throttle
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$src" "${objs[@]}" -lz -pthread -o "$OUT/$name" 2>"$OUT/$name.build.log" &
done
wait
for src in "$ROOT"/fuzz/*_fuzz.cpp; do
  name="$(basename "${src%.cpp}")"
  bin="$OUT/$name"
  if [[ ! -x "$bin" ]]; then
    echo "$name: BUILD FAILED (see $OUT/$name.build.log)"
    status=1
    continue
  fi
  corpus="$OUT/corpus-$name"
  rm -rf "$corpus"
  seed "$corpus"
  if "$bin" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -artifact_prefix="$OUT/$name-" "$corpus" \
      >"$OUT/$name.log" 2>&1; then
    echo "$name: ok ($(grep -o 'Done [0-9]* runs' "$OUT/$name.log" | grep -o '[0-9]*' || echo '?') runs in ${SECONDS_PER_TARGET}s)"
  else
    echo "$name: CRASH (see $OUT/$name.log)"
    status=1
  fi
done
exit $status
