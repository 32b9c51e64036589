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
)
objs=()
for src in "${PLAIN[@]}"; do
  dir="$(basename "$(dirname "$src")")"
  obj="$OUT/obj/$dir-$(basename "${src%.cpp}").o"
  if [[ ! -f "$obj" || "$src" -nt "$obj" || -n "$(find "$ROOT/src" -name '*.h' -newer "$obj")" ]]; then
    "$CXX" "${FLAGS[@]}" -c "$src" -o "$obj" || { echo "fuzz: toolkit build failed ($src)"; exit 1; }
  fi
  objs+=("$obj")
done

seed() {  # a few articles of each kind
  local dir="$1"
  mkdir -p "$dir"
  printf 'From: a\r\nSubject: b\r\n\r\n=ybegin line=128 size=3 name=a.bin\r\n=ypart begin=1 end=3\r\nabc=J=}\r\n=yend size=3 part=1 pcrc32=12345678 crc32=9abcdef0\r\n' >"$dir/yenc"
  printf '=ybegin size=2 name=x\r\n..=@=\r\n=YEND\r\n=yend crc32=0\r\n' >"$dir/probe"
  printf 'From: a\r\n\r\nbegin 644 pic.jpg\r\n#86)C\r\n`\r\nend\r\n.\r\n' >"$dir/uu"
  printf 'From: a\r\n\r\n--=_NextPart_1\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename="a.jpg"\r\n\r\nQUJD\r\n--=_NextPart_1--\r\n' >"$dir/b64"
  printf '&amp;lt; &#x3C; &quot;' >"$dir/xml"
}

status=0
for src in "$ROOT"/fuzz/*_fuzz.cpp; do
  name="$(basename "${src%.cpp}")"
  bin="$OUT/$name"
  if ! "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$src" "${objs[@]}" -lz -pthread -o "$bin" 2>"$OUT/$name.build.log"; then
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
