#!/usr/bin/env bash
# tools/build-deps.sh mingw|web
#
# Debian has liblzma and libbz2 for the native build only. For the Windows
# cross build (mingw) and the browser build (web, Emscripten) this builds
# them as static libraries from Debian's own source packages, xz-utils and
# bzip2 of this machine's release, into build/deps/TARGET/{include,lib},
# where the presets' CMAKE_FIND_ROOT_PATH points CMake's FindLibLZMA and
# FindBZip2.
#
# The sources come through apt with a deb-src list of its own under
# build/deps/apt (the system's apt configuration is left alone): apt checks
# them against the signed Sources index, the files' SHA-256 sums are checked
# again against the .dsc here, and dpkg-source applies Debian's patches.
# Only the library sources are compiled, with the target's compiler and
# without threads; no configure step runs. liblzma keeps its encoders
# because FindLibLZMA insists on two encoder functions; a static link takes
# only the objects a program calls.
#
# Cached: a second call with the same script does nothing. Needs no
# standard input; installs what is missing (as root).
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-}
case $target in
  mingw)
    compiler_package=g++-mingw-w64-x86-64-posix
    cc=x86_64-w64-mingw32-gcc-posix
    ar=x86_64-w64-mingw32-ar
    ;;
  web)
    compiler_package=emscripten
    cc=emcc
    ar=emar
    ;;
  *)
    echo "usage: tools/build-deps.sh mingw|web" >&2
    exit 2
    ;;
esac

deps=$PWD/build/deps
prefix=$deps/$target
recipe=$(sha256sum <"$0" | cut -d' ' -f1)
if [[ -f $prefix/built && $(head -n 1 "$prefix/built") == "$recipe" ]]; then
  exit 0
fi

bash tools/install-missing.sh dpkg-dev xz-utils bzip2 "$compiler_package"

# The release of this machine, as long as it is Debian; bookworm elsewhere.
release=bookworm
# shellcheck source=/dev/null
if [[ -f /etc/os-release ]] && (source /etc/os-release && [[ ${ID:-} == debian && -n ${VERSION_CODENAME:-} ]]); then
  release=$(source /etc/os-release && echo "$VERSION_CODENAME")
fi

sources=$deps/source/$release
apt_dir=$deps/apt
apt_options=(
  -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
  -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)"
)

# The package's .dsc in the sources folder, once it is there.
dsc_of() {
  compgen -G "$sources/$1_*.dsc" | head -n 1
}

# Every file the .dsc names has the SHA-256 sum it gives.
check_sums() {
  local dsc=$1
  (cd "$(dirname "$dsc")" &&
    sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\)$/\1  \2/p' "$dsc" |
    sha256sum --check --strict --quiet)
}

fetch_sources() {
  local package missing=()
  for package in xz-utils bzip2; do
    [[ -n $(dsc_of "$package") && -f $sources/$package.unpacked ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$sources"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $release main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $release-updates main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $release-security main"
  } >"$apt_dir/sources.list"
  timeout 600 apt-get "${apt_options[@]}" update </dev/null
  for package in "${missing[@]}"; do
    rm -rf "${sources:?}/$package"[_-]*
    (cd "$sources" && timeout 600 apt-get "${apt_options[@]}" source --download-only "$package" </dev/null)
    local dsc
    dsc=$(dsc_of "$package")
    check_sums "$dsc" || {
      echo "build-deps: the files of $(basename "$dsc") do not match its SHA-256 sums" >&2
      exit 1
    }
    (cd "$sources" && dpkg-source --no-copy -x "$(basename "$dsc")" >/dev/null)
    touch "$sources/$package.unpacked"
  done
}

# The unpacked source tree of a package: the folder its .dsc names.
tree_of() {
  local dsc upstream
  dsc=$(dsc_of "$1")
  upstream=$(sed -n 's/^Version: \(.*:\)\{0,1\}\([^-]*\).*$/\2/p' "$dsc")
  echo "$sources/$1-$upstream"
}

version_of() {
  sed -n 's/^Version: //p' "$(dsc_of "$1")"
}

# Compiles the C files (relative to SOURCE) into LIBRARY with the flags
# given after "--".
compile() {
  local source=$1 library=$2 objects
  shift 2
  local files=()
  while (($#)) && [[ $1 != -- ]]; do
    files+=("$1")
    shift
  done
  shift
  objects=$(mktemp -d "$deps/objects.XXXXXX")
  (cd "$objects" && "$cc" -c -O2 -ffunction-sections -fdata-sections -DNDEBUG "$@" \
    "${files[@]/#/$source/}")
  rm -f "$library"
  "$ar" rcs "$library" "$objects"/*.o
  rm -rf "$objects"
}

build_liblzma() {
  local source
  source=$(tree_of xz-utils)/src
  local files=() file
  for file in "$source"/liblzma/{common,check,lz,lzma,rangecoder,delta,simple}/*.c; do
    case ${file##*/} in
      # Threads, the machine's cores and memory, and the table generators
      # and small-table variants that stand in for files compiled here.
      *_mt.c | outqueue.c | hardware_*.c | *_tablegen.c | crc32_small.c | crc64_small.c) ;;
      *) files+=("${file#"$source"/}") ;;
    esac
  done
  local features=() feature
  for feature in ARM ARMTHUMB ARM64 DELTA IA64 LZMA1 LZMA2 POWERPC SPARC X86; do
    features+=("-DHAVE_DECODER_$feature" "-DHAVE_ENCODER_$feature")
  done
  compile "$source" "$prefix/lib/liblzma.a" "${files[@]}" -- -std=gnu99 \
    -DHAVE_DECODERS -DHAVE_ENCODERS "${features[@]}" -DHAVE_LZIP_DECODER \
    -DHAVE_MF_BT2 -DHAVE_MF_BT3 -DHAVE_MF_BT4 -DHAVE_MF_HC3 -DHAVE_MF_HC4 \
    -DHAVE_CHECK_CRC32 -DHAVE_CHECK_CRC64 -DHAVE_CHECK_SHA256 \
    -DHAVE_STDBOOL_H -DHAVE__BOOL -DHAVE_STDINT_H -DHAVE_INTTYPES_H -DHAVE_VISIBILITY=0 \
    -DTUKLIB_SYMBOL_PREFIX=lzma_ -DLZMA_API_STATIC \
    -I"$source/liblzma/api" -I"$source/common" \
    -I"$source"/liblzma/{common,check,lz,lzma,rangecoder,delta,simple}
  cp -r "$source/liblzma/api/lzma.h" "$source/liblzma/api/lzma" "$prefix/include/"
}

# bzlib.c holds both directions, so the compressor's files come along; a
# static link leaves them out of a program that only decompresses.
build_libbz2() {
  local source
  source=$(tree_of bzip2)
  compile "$source" "$prefix/lib/libbz2.a" \
    blocksort.c huffman.c crctable.c randtable.c compress.c decompress.c bzlib.c -- -D_FILE_OFFSET_BITS=64
  cp "$source/bzlib.h" "$prefix/include/"
}

fetch_sources
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
build_liblzma &
lzma_job=$!
build_libbz2
wait "$lzma_job"
{
  echo "$recipe"
  echo "xz-utils $(version_of xz-utils)"
  echo "bzip2 $(version_of bzip2)"
} >"$prefix/built"
echo "build/deps/$target: liblzma from xz-utils $(version_of xz-utils), libbz2 from bzip2 $(version_of bzip2)"
