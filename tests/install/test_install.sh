#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that nothing installed names the
# build folder, the source folder or that prefix and that every installed library is a
# shared one carrying the project's name and the driver's version and soname version,
# moves the tree elsewhere, and there, outside the source tree: every installed program
# and library finds its libraries, the programs tell the driver revision, the program
# finds its data root, the C header compiles alone as C99 and as C++, a C client builds
# with pkg-config and the session demo with find_package, both load the libraries by
# their sonames from the moved tree, and both run against the installed emulator with
# the installed driver registered into a fresh platform root. Run by ctest, which sets:
#   BUILD_DIR SOURCE_DIR            the build to install and its sources
#   C_CLIENT SESSION_DEMO           the clients' sources
#   SESSION_DEMO_PROJECT            the session demo's CMake project (find_package)
#   RUN_DEMO RUN_C_CLIENT           examples/run_demo.sh, examples/run_c_client.sh
#   CC CXX GENERATOR MAKE_PROGRAM   the build's tools
#   C_LINKER                        what links a C client (CC, or CXX where the sanitizers
#                                   need the C++ run time: CMakeLists.txt)
#   SANITIZER_COMPILE_FLAGS SANITIZER_LINK_FLAGS   the build's sanitizers, for the clients
#   TEXT_LIBRARY                    the build's text library, which the run time holds
#   DRIVER_REVISION                 the revision --version must print
#   WAVORIN                         ON when the build has the program
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/vltq-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install: $*" >&2
  exit 1
}
# Runs a step quietly, showing its output only when it fails.
quietly() {
  local what=$1
  shift
  if ! "$@" > "$work/step.log" 2>&1; then
    cat "$work/step.log" >&2
    fail "$what failed"
  fi
}

stage="$work/stage"
quietly "cmake --install" cmake --install "$BUILD_DIR" --prefix "$stage"

# Nothing installed may name the build or source folder, nor the prefix it was installed
# to. In programs and libraries, debug information is the debugger's way back to the
# sources, and the names of source files are what assertions and the sanitizers print
# where a check fails (clang's name a lambda's type by the place it is written in, as in
# "(lambda at /src/file.cpp:12:5) *"); past those, nothing may remain.
folders=("$BUILD_DIR" "$SOURCE_DIR" "$stage")
for folder in "$BUILD_DIR" "$SOURCE_DIR"; do
  folders+=("$(cd "$folder" && pwd -P)")
done
patterns=()
for folder in "${folders[@]}"; do patterns+=(-e "$folder"); done
# Prints the lines of its input that name a folder other than in a source file's name:
# the name of a file in it that ends in .c, .cc, .cpp, .h or .inl, alone or with a line
# and column, as clang names a lambda's type anywhere in a longer type name.
outside_source_names() {
  FOLDERS="$(printf '%s\n' "${folders[@]}")" perl -ne '
    BEGIN { @folders = split /\n/, $ENV{FOLDERS}; }
    my $rest = $_;
    for my $f (@folders) { $rest =~ s{\Q$f\E/[^\s:()<>,\x27"]*\.(?:c|cc|cpp|h|inl)(?::\d+:\d+)?(?![\w.])}{}g; }
    print if grep { index($rest, $_) >= 0 } @folders;'
}
found=0
while IFS= read -r -d '' file; do
  grep -aqF "${patterns[@]}" "$file" || continue
  magic=$(head -c 7 "$file" | tr -d '\0')
  if [ "${magic:0:4}" = $'\x7fELF' ] || [ "$magic" = '!<arch>' ]; then
    objcopy --strip-debug "$file" "$work/stripped"
    hits=$(strings -a "$work/stripped" | grep -F "${patterns[@]}" | outside_source_names)
  else
    hits=$(grep -aF "${patterns[@]}" "$file")
  fi
  if [ -n "$hits" ]; then
    echo "install: ${file#"$stage"/} names a build, source or install folder:" >&2
    echo "$hits" | head -n 5 >&2
    found=1
  fi
done < <(find "$stage" -type f -print0)
[ "$found" = 0 ] || fail "the installed tree is tied to where it was built or installed"

# Every library installed is the driver's own or carries the project's prefix, so that
# none can collide with another package's in a shared lib/, and is a shared library: a
# client links nothing static. Each one is the file lib<name>.so.<version> with the
# driver's version (the first three parts of its revision), its soname
# lib<name>.so.<major> and the link name lib<name>.so both leading to it, so that a
# packager can tell an ABI change and keep two major versions side by side.
version=$(echo "$DRIVER_REVISION" | cut -d. -f1-3)
major=${version%%.*}
wrong() {
  echo "install: ${1#"$stage"/} $2" >&2
  found=1
}
while IFS= read -r -d '' file; do
  name=$(basename "$file")
  case "$name" in
    libVelmoraTQ482X.so | libVelmoraTQ482X.so.* | libvltq-*.so | libvltq-*.so.*) ;;
    *.a) wrong "$file" "is a static library a client would have to link"; continue ;;
    *) wrong "$file" "is a library outside the project's names"; continue ;;
  esac
  [ -L "$file" ] && continue
  base=${name%%.so*}
  folder=$(dirname "$file")
  soname=$(objdump -p "$file" | awk '$1 == "SONAME" { print $2 }')
  [ "$name" = "$base.so.$version" ] || wrong "$file" "is not named $base.so.$version"
  [ "$soname" = "$base.so.$major" ] || wrong "$file" "has the soname '$soname', not $base.so.$major"
  [ "$folder/$base.so.$major" -ef "$file" ] || wrong "$file" "has no link $base.so.$major to it"
  [ "$folder/$base.so" -ef "$file" ] || wrong "$file" "has no link name $base.so leading to it"
done < <(find "$stage" \( -name '*.so' -o -name '*.so.*' -o -name '*.a' \) -print0)
[ "$found" = 0 ] || fail "the installed libraries are not all shared, named and versioned as the driver"

# From here on the tree lies somewhere else.
prefix="$work/moved/tree"
mkdir -p "$work/moved"
mv "$stage" "$prefix"

pc=$(find "$prefix" -name vltq482x.pc)
[ -n "$pc" ] || fail "no vltq482x.pc installed"
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(cd "$(pkg-config --variable=libdir vltq482x)" && pwd)
driver="$libdir/$(objdump -p "$libdir/libVelmoraTQ482X.so" | awk '$1 == "SONAME" { print $2 }')"
[ -f "$driver" ] || fail "no library under the soname of $libdir/libVelmoraTQ482X.so"

# No archive is installed: the run time holds the text library whole, so a client that
# uses the installed text headers links the run time only.
com=$(find "$libdir" -name 'libvltq-platform-com.so.*' -type f)
[ -n "$com" ] || fail "no run time libvltq-platform-com installed"
missing=$(comm -23 \
  <(nm -g --defined-only "$TEXT_LIBRARY" | awk '$2 == "T" && $3 ~ /^_ZN4text/ { print $3 }' | sort -u) \
  <(nm -D --defined-only "$com" | awk '{ print $3 }' | sort -u))
[ -z "$missing" ] || fail "the run time lacks text functions a client may call: $(echo "$missing" | c++filt | head -n 3)"

# Every program and library loads from the moved tree.
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file")" = $'\x7fELF' ] || continue
  if ldd "$file" | grep -q "not found"; then
    ldd "$file" | grep "not found" >&2
    fail "${file#"$prefix"/} does not find its libraries"
  fi
done < <(find "$prefix" -type f -print0)

# Both tools tell the driver revision.
for tool in vltq-regsvr tq482x-emulator; do
  said=$("$prefix/bin/$tool" --version) || fail "$tool --version failed"
  [ "$said" = "$tool $DRIVER_REVISION" ] || fail "$tool --version says '$said', not '$tool $DRIVER_REVISION'"
done

# The program's data root is the folder of its executable, links resolved.
if [ "$WAVORIN" = ON ]; then
  home=$(dirname "$(readlink -f "$prefix/bin/wavorin")")
  for data in help/index.html wfm/SINE1024.WFM wfm/SQUARE2.WFM; do
    [ -f "$home/$data" ] || fail "wavorin's $data is not beside it in $home"
  done
  [ -d "$home/cfg" ] || fail "wavorin's cfg/ is not beside it in $home"
elif [ -e "$prefix/bin/wavorin" ]; then
  fail "a build without the program installed bin/wavorin"
fi

# The clients, copied out of the source tree so that nothing there can be reached.
mkdir -p "$work/c" "$work/cpp"
cp "$C_CLIENT" "$work/c/c_client.c"
cp "$SESSION_DEMO_PROJECT/CMakeLists.txt" "$SESSION_DEMO" "$work/cpp/"

read -ra compile_flags <<< "$SANITIZER_COMPILE_FLAGS"
read -ra link_flags <<< "$SANITIZER_LINK_FLAGS"
read -ra cflags <<< "$(pkg-config --cflags vltq482x)"
read -ra libs <<< "$(pkg-config --libs vltq482x)"
# The C header alone: plain C99 and C++, no warning.
echo '#include <vltq482x.h>' > "$work/c/header.c"
quietly "compiling the C header alone as C99" \
  "$CC" -std=c99 -pedantic -Wall -Wextra -Werror "${cflags[@]}" -c "$work/c/header.c" -o "$work/c/header.o"
quietly "compiling the C header alone as C++" \
  "$CXX" -x c++ -pedantic -Wall -Wextra -Werror "${cflags[@]}" -c "$work/c/header.c" -o "$work/c/header.o"
quietly "compiling the C client with pkg-config" \
  "$CC" -std=c99 -pedantic -Wall -Wextra -Werror "${compile_flags[@]}" "${cflags[@]}" \
  -c "$work/c/c_client.c" -o "$work/c/c_client.o"
quietly "linking the C client with pkg-config" \
  "$C_LINKER" "$work/c/c_client.o" -o "$work/c/c_client" "${link_flags[@]}" "${libs[@]}" -Wl,-rpath,"$libdir"

quietly "configuring the session demo with find_package" \
  cmake -S "$work/cpp" -B "$work/cpp/build" -G "$GENERATOR" -DCMAKE_MAKE_PROGRAM="$MAKE_PROGRAM" \
  -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_CXX_FLAGS="$SANITIZER_COMPILE_FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$SANITIZER_LINK_FLAGS"
found_dir=$(sed -n 's/^VelmoraTQ482X_DIR:[A-Z]*=//p' "$work/cpp/build/CMakeCache.txt")
case "$found_dir" in
  "$prefix"/*) ;;
  *) fail "find_package found the package in '$found_dir', not in the installed tree" ;;
esac
quietly "building the session demo" cmake --build "$work/cpp/build"

# Both clients load the project's libraries by their sonames, and from the moved tree.
for client in "$work/c/c_client" "$work/cpp/build/session-demo"; do
  needed=$(ldd "$client" | awk '$1 ~ /^lib(VelmoraTQ482X|vltq-)/')
  [ -n "$needed" ] || fail "${client#"$work"/} loads none of the installed libraries"
  while read -r soname _ path _; do
    case "$soname" in
      *.so."$major") ;;
      *) fail "${client#"$work"/} needs $soname, not a library under its soname" ;;
    esac
    [ "$path" -ef "$libdir/$soname" ] || fail "${client#"$work"/} loads $soname from '$path', not from $libdir"
  done <<< "$needed"
done

# Both run against the installed emulator: the session demo with the installed driver
# registered into a fresh platform root, the C client (which needs no registration) with
# an empty one.
echo "install: running the session demo from the moved tree"
bash "$RUN_DEMO" "$prefix/bin/vltq-regsvr" "$driver" "$prefix/bin/tq482x-emulator" "$work/cpp/build/session-demo" ||
  fail "the session demo failed"
echo "install: running the C client from the moved tree"
bash "$RUN_C_CLIENT" "$prefix/bin/tq482x-emulator" "$work/c/c_client" || fail "the C client failed"
echo "install: the installed tree builds and runs its clients"
