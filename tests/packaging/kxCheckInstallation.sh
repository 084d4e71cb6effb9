#!/usr/bin/env bash
# Checks a staged installation (kxStageInstallation.sh) as a user's machine
# would meet it: exactly the listed files, valid menu entry and metadata, and
# both programs working from the installed layout.
# usage: kxCheckInstallation.sh STAGE_FOLDER FILE_LIST VERSION TEST_IMAGE
set -euo pipefail
stage="$1" list="$2" version="$3" image="$4"
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

installed="$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
expected="$(LC_ALL=C sort "$list")"
if [ "$installed" != "$expected" ]; then
  fail "the installation differs from $list:"
  diff <(echo "$expected") <(echo "$installed") >&2 || true
fi

desktop="$stage/usr/share/applications/com.tarnhold.VoximaFileConverter.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
# Docks match the window to the entry by its WM_CLASS instance, the
# program's file name. The entry opens what it is given but claims no file
# type: where no default is set it would become every TIFF's opener.
grep -qx 'StartupWMClass=VoximaFileConverter' "$desktop" || fail "no StartupWMClass=VoximaFileConverter"
grep -q '^MimeType=' "$desktop" && fail "the entry claims file types"
appstreamcli validate --no-net "$stage/usr/share/metainfo/com.tarnhold.VoximaFileConverter.metainfo.xml" ||
  fail "appstreamcli validate"

# A user of their own, who has answered the first-run question.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
config="$home/config/Tarnhold"
mkdir -p "$config"
printf '[DataCollection]\nUsageDataEnabled=false\n' > "$config/Voxima File Converter x64 ${version%.*}.conf"
chmod -R go-w "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" TMPDIR="$home"
export XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" QT_QPA_PLATFORM=offscreen

output="$(timeout 60 "$stage/usr/bin/VoximaFileConverter" --version)" || fail "VoximaFileConverter --version"
case "$output" in
  "VoximaFileConverter x64 $version ["*) ;;
  *) fail "VoximaFileConverter --version printed: $output" ;;
esac

converter="$stage/usr/bin/VoximaConvert"
answer="$(timeout 60 "$converter" -d -i "$image")" || fail "VoximaConvert -d -i $image"
grep -q "fileconverter=\"$converter\"" <<<"$answer" || fail "the installed converter did not describe $image: $answer"
grep -q 'fileformat="TIFF"' <<<"$answer" || fail "no TIFF image in the answer: $answer"

exit "$failed"
