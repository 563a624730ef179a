#!/usr/bin/env bash
# Remakes tests/fuzz/seeds/<target>/ for every fuzz target from the project's own writers: the
# vexel tool (hash archives, packed containers, manifests, signatures), seed_maker (the formats the
# tool does not write) and the text formats below, written as the programs that make them write them.
#   tests/fuzz/make_seeds.sh [BUILD_DIR]   (default build-fuzz; it builds vexel and seed_maker there)
# Signatures are made with BUILD_DIR's throw-away example keys: they chain to the CA that build's
# fuzz target trusts, and to none elsewhere (the reader still parses them whole).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
cmake --build "$build" -j"$(nproc)" --target vexel seed_maker >/dev/null
vexel=$PWD/$build/tools/vexel
maker=$PWD/$build/tests/fuzz/seed_maker
keys=$PWD/$build/example-keys
seeds=$PWD/tests/fuzz/seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$seeds"
mkdir -p "$seeds"
put() {  # target name: standard input into seeds/target/name
  mkdir -p "$seeds/$1"
  cat > "$seeds/$1/$2"
}

# Files to store, pack and sign.
mkdir -p "$work/files/data/sub"
printf 'first item\n' > "$work/files/data/one.txt"
printf '\x00\x01\x02\x03\xff\xfe' > "$work/files/data/two.bin"
printf 'return { size = 3 }\n' > "$work/files/data/sub/three.lua"
for i in $(seq 1 60); do printf 'line %d of a text that packs well\n' "$i"; done > "$work/files/data/sub/four.txt"
cd "$work/files"

# Hash archives (64 items, the smallest table): empty, with items, with deleted neighbours (free
# chunks merged) and the last item deleted (the file cut), with an archive key.
"$vexel" archive create "$work/empty.pak" --items 64 >/dev/null
"$vexel" archive create "$work/items.pak" --items 64 >/dev/null
"$vexel" archive add "$work/items.pak" data/one.txt data/two.bin data/sub/three.lua >/dev/null
cp "$work/items.pak" "$work/deleted.pak"
"$vexel" archive add "$work/deleted.pak" data/sub/four.txt >/dev/null
"$vexel" archive rm "$work/deleted.pak" 'data\one.txt' 'data\two.bin' >/dev/null
cp "$work/deleted.pak" "$work/deleted-last.pak"
"$vexel" archive rm "$work/deleted-last.pak" 'data\sub\four.txt' >/dev/null
"$vexel" archive create "$work/keyed.pak" --items 64 --key fuzz-key >/dev/null
"$vexel" archive add "$work/keyed.pak" data/one.txt data/sub/three.lua --key fuzz-key >/dev/null
for name in empty items deleted deleted-last keyed; do put hash_archive "$name.pak" < "$work/$name.pak"; done

# Packed containers: zlib, LZMA, and plain data (which unpacks to itself).
"$vexel" pack data/sub/four.txt "$work/four.zlib" >/dev/null
"$vexel" pack --lzma data/sub/four.txt "$work/four.lzma" >/dev/null
"$vexel" pack --lzma data/two.bin "$work/two.lzma" >/dev/null
put packed four.zlib < "$work/four.zlib"
put packed four.lzma < "$work/four.lzma"
put packed two.lzma < "$work/two.lzma"
put packed plain.txt < data/one.txt

# Manifests: the text form as a package build writes it (offsets into the package), and the form
# without offsets that names directories and changes groups; the binary form comes from seed_maker.
"$vexel" package build data "$work/data.pkg" "$work/manifest.txt" --name demo --version 12 --group base >/dev/null
put manifest package.txt < "$work/manifest.txt"
{
  printf 'demo|$\r\nv7|#\r\n*|[]\r\n'
  printf 'one.txt|%s|11|base\r\n' "$("$vexel" digest --bare data/one.txt)"
  printf 'data\\sub|[]\r\n'
  printf 'three.lua|%s|20|scripts\r\n' "$("$vexel" digest --bare data/sub/three.lua)"
  printf 'four.txt|%s|%d\r\n' "$("$vexel" digest --bare data/sub/four.txt)" "$(stat -c %s data/sub/four.txt)"
} | put manifest groups.txt

# Signature trailers (the kernel-module layout) by the trusted signer, by another signer of the
# same CA, and by a signer of a CA nobody trusts.
printf 'a small game loader\n' > "$work/loader.lod"
signed=()
for signer in signer other-signer rogue-signer; do
  "$vexel" sign --key "$keys/$signer-key.pem" --cert "$keys/$signer.pem" "$work/loader.lod" \
    --out "$work/$signer.lod" >/dev/null
  put signature_trailer "$signer.lod" < "$work/$signer.lod"
  signed+=("$work/$signer.lod")
done
put signature_trailer unsigned.lod < "$work/loader.lod"

"$maker" "$seeds" "${signed[@]}"

# Cookie files as browsers write them: the seven-column Netscape form with comments and
# "#HttpOnly_" lines, and libsoup's form with the SameSite policy as an eighth column.
printf '# Netscape HTTP Cookie File\n# This is a generated file!  Do not edit.\n\n'\
'127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc123\n'\
'#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t1999999999\tskey\tdemo_1\n'\
'.example.test\tTRUE\t/\tTRUE\t1999999999\tprefs\tlang=en\n'\
'www.example.test\tFALSE\t/forum\tFALSE\t1600000000\told\tgone\n' | put cookies netscape.txt
printf '127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc123\tNone\r\n'\
'#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t1999999999\tskey\tdemo_1\tLax\r\n'\
'.example.test\tTRUE\t/\tTRUE\t1999999999\ttoken\tt%%3D1\tStrict\r\n' | put cookies libsoup.txt

# Server answers: the login answer the demo site gives, the name form's escapes, a short answer.
printf '{"errno":"0","data":{"user_name":"demo","server_name":"Server 1","logout_url":"http://127.0.0.1:8765/logout?skey=t_1",'\
'"gsurl":"http://127.0.0.1:8765/im.html?skey=t_1","servers":[{"server_name":"Server 1","server_url":"http://127.0.0.1:8765/game/play.html?skey=t_1"},'\
'{"server_name":"Server 2","server_url":"http://127.0.0.1:8765/game/play.html?skey=t_2"}]}}' | put server_info login.json
printf '{"status":1,"nick":"\\u73a9\\u5bb6 \\"one\\"","name":"caf\xc3\xa9","url":"http:\\/\\/127.0.0.1\\/","big":12.50,"no":null,'\
'"list":[true,false,{"a":[]}],"data":{"nick":"\\u4e8c","status":"0"}}' | put server_info escapes.json
printf '{"status":0,"data":"{\\"nick\\":\\"inner\\"}","msg":{"nick":"x","url":""}}' | put server_info short.json

# INI lookups: section, NUL, key, NUL, then the text (with and without a byte-order mark).
printf 'Launcher\0Server\0; launcher settings\r\n[Launcher]\r\nServer = 127.0.0.1:8765\r\nTitle=Vexel\r\n\r\n[Other]\r\nServer=x\r\n' | put ini launcher.ini
printf 'Game\0Path\0\xef\xbb\xbf[Game]\nPath=C:\\Games\\Vexel\nName=\xe7\x8e\xa9\xe5\xae\xb6\n[Game]\nPath=second\n' | put ini bom.ini
printf 'A\0k\0k=outside\n[ A ]\n  k  =  spaced  \n[B]\nk=' | put ini spaced.ini

# UTF-8: a capacity byte, a length byte (128 and up: that many bytes minus 128; below: to the
# NUL), then text: every sequence length, a surrogate pair's worth, and broken sequences.
printf '\x20\x00plain ASCII text' | put utf8 ascii.txt
printf '\x3f\x00caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x8e\xae end' | put utf8 multibyte.txt
printf '\x10\x8c\xc3\x28 \xe2\x82 \xf0\x28\x8c\xbc \xc0\xaf \xed\xa0\x80 \xff\xfe\x00after' | put utf8 broken.txt

# Text buffers: a mode byte (separators, reader), then text with each byte-order mark.
printf '\x00\xef\xbb\xbfword1, word2;word3|word4\tword5\r\nnext line\n' | put text_buffer utf8-bom-words.txt
printf '\x05\xff\xfel\x00i\x00n\x00e\x00\r\x00\n\x00t\x00w\x00o\x00' | put text_buffer utf16le-bom-lines.txt
printf '\x0a\xfe\xff\x00t\x00o\x00k\x00\n\x00e\x00n' | put text_buffer utf16be-bom-tokens.txt
printf '\x0f\xe9t\xe9 token rest of the text\r\n' | put text_buffer plain-rest.txt
