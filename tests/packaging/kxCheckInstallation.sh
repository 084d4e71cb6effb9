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
# program's file name.
grep -qx 'StartupWMClass=VoximaFileConverter' "$desktop" || fail "no StartupWMClass=VoximaFileConverter"
appstreamcli validate --no-net "$stage/usr/share/metainfo/com.tarnhold.VoximaFileConverter.metainfo.xml" ||
  fail "appstreamcli validate"

# The entry opens what it is given but claims only the microscopy types of
# its own MIME package: claiming a type of the system's, where no default is
# set, would make it every TIFF's opener. The package builds a database.
mime="$stage/usr/share/mime/packages/com.tarnhold.VoximaFileConverter.xml"
grep -q '^MimeType=image/' "$desktop" || fail "the entry claims no microscopy types"
for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
  grep -q "<mime-type type=\"$type\"" "$mime" || fail "the entry claims $type, which is not ours"
done
share="$(mktemp -d)"
mkdir -p "$share/mime/packages"
cp "$mime" "$share/mime/packages/"
XDG_DATA_HOME="$share" update-mime-database "$share/mime" 2>&1 | grep . && fail "update-mime-database refused $mime"
[ -s "$share/mime/globs2" ] || fail "update-mime-database wrote no globs for $mime"
rm -rf "$share"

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
