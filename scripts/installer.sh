#!/usr/bin/env bash
# Wraps a built Quilmera.exe (without its debug information) in
# BUILD/Quilmera-Setup.exe, made by NSIS from installer/quilmera.nsi.
#   scripts/installer.sh BUILD [TARGET]
# BUILD is the build folder of the program (build-win32 for the 32-bit one);
# TARGET is NSIS's: x86-ansi (the default, for Windows 95 and NT 4.0 on) or
# amd64-unicode (around the 64-bit program, for the checks under 64-bit Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
target=${2:-x86-ansi}
case $target in
  x86-ansi) objcopy=i686-w64-mingw32-objcopy ;;
  amd64-unicode) objcopy=x86_64-w64-mingw32-objcopy ;;
  *)
    echo "installer.sh: unknown target $target (x86-ansi or amd64-unicode)" >&2
    exit 2
    ;;
esac
mkdir -p "$build/staged"
"$objcopy" --strip-debug "$build/bin/Quilmera.exe" "$build/staged/Quilmera.exe"
makensis -V2 -DTARGET="$target" -DPROGRAM="$build/staged/Quilmera.exe" \
  -DOUTFILE="$build/Quilmera-Setup.exe" installer/quilmera.nsi
echo "wrote $build/Quilmera-Setup.exe ($target)"
