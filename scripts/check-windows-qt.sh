#!/usr/bin/env bash
# Shows that a Qt from scripts/build-windows-qt.sh makes Windows programs that run: cross-builds
# a small Widgets program with cmake/mingw-w64-x86_64.cmake, lays it out in a folder with the
# DLLs and plugins it loads, and runs it under Wine on the offscreen platform, where it draws a
# label with Cyrillic text into a PNG and exits 0.
#   scripts/check-windows-qt.sh QT_PREFIX [OUTPUT.png]
# Everything it makes lives in a temporary folder, the Wine prefix too, and goes when it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
qt=${1:?usage: $0 QT_PREFIX [OUTPUT.png]}
out=${2:-}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
objdump=x86_64-w64-mingw32-objdump
mingw_dll_dirs=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
face=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

source "$here/scripts/common.sh"
for tool in "$wine" "$wineserver" "$(command -v $objdump || echo $objdump)" "$face"; do
  [ -e "$tool" ] || { say "$tool is missing (packages wine64, binutils-mingw-w64-x86-64, fonts-dejavu-core)"; exit 1; }
done

work=$(mktemp -d)
export WINEPREFIX=$work/wine
# The Wine server of this private prefix is ended by its prefix, never by name: other Wine
# programs on the machine keep running.
trap 'if [ -d "$WINEPREFIX" ]; then "$wineserver" -k 2>/dev/null || true; fi; rm -rf "$work"' EXIT

mkdir -p "$work/src"
cat > "$work/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(qtcheck LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(qtcheck WIN32 main.cpp)
target_link_libraries(qtcheck PRIVATE Qt6::Widgets)
EOF
cat > "$work/src/main.cpp" <<'EOF'
// Draws a label with Cyrillic text and saves it; fails when the face lacks those letters,
// since a label of empty boxes would still be a picture.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QString text = QStringLiteral("Высев: 12,5 семян/м");
    QLabel label(text);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    label.setFont(font);
    label.show();
    const QFontMetrics metrics(label.font());
    for (const QChar c : text) {
        if (!metrics.inFont(c)) {
            err << "no glyph for U+" << QString::number(c.unicode(), 16) << " in "
                << QFontInfo(label.font()).family() << "\n";
            return 1;
        }
    }
    const QPixmap shot = label.grab();
    if (shot.isNull() || !shot.save(QStringLiteral("label.png"))) {
        err << "could not save label.png\n";
        return 1;
    }
    err << "platform " << QGuiApplication::platformName() << ", style " << app.style()->name()
        << ", face " << QFontInfo(label.font()).family() << ", label " << shot.width() << "x"
        << shot.height() << "\n";
    return 0;
}
EOF

say "cross-building the check program"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$qt" >/dev/null
cmake --build "$work/build" >/dev/null

# The folder as a deployed program has it: the DLLs the program and its plugins load, found
# by walking their import tables, and the plugins in their subfolders. Without a qt.conf, Qt
# takes the program's folder for its prefix. Windows' own DLLs are in neither place and so
# stay out.
app=$work/app
mkdir -p "$app/platforms" "$app/styles" "$app/lib/fonts"
cp "$work/build/qtcheck.exe" "$app/"
cp "$qt/plugins/platforms/qoffscreen.dll" "$qt/plugins/platforms/qwindows.dll" "$app/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$app/styles/"
# Off the screen Qt draws text with FreeType from the prefix's lib/fonts only, not from
# Windows' fonts: without a face there the label has no glyphs.
cp "$face" "$app/lib/fonts/"

copied=()
pending=("$app/qtcheck.exe" "$app"/platforms/*.dll "$app"/styles/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
  pe=${pending[0]}
  pending=("${pending[@]:1}")
  while read -r dll; do
    [ -e "$app/$dll" ] && continue
    for dir in "$qt/bin" "${mingw_dll_dirs[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$app/"
        copied+=("$dll")
        pending+=("$app/$dll")
        break
      fi
    done
  done < <($objdump -p "$pe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
say "DLLs beside the program: ${copied[*]}"

# Wine hands the program no QT_* variables, so the platform goes on its command line.
# Without a display Wine's own windows still work, so the Windows platform plugin and its
# style load too; the picture is taken from the offscreen run, as the window tests will do.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
"$wine" wineboot --init >/dev/null 2>&1
for platform in windows offscreen; do
  say "running it under Wine on the $platform platform"
  rm -f "$app/label.png"
  status=0
  (cd "$app" && "$wine" ./qtcheck.exe -platform $platform) || status=$?
  [ $status -eq 0 ] || { say "the program exited with $status under Wine"; exit 1; }
  [ -s "$app/label.png" ] || { say "the program left no label.png"; exit 1; }
done
[ -z "$out" ] || cp "$app/label.png" "$out"
say "the program ran under Wine and drew its label${out:+ into $out}"
