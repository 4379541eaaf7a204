#!/bin/sh
# Symbolic links beside a settings file, for the Windows build's cases under
# Wine (a Windows program there cannot make a link; Wine shows a Unix one as
# the file it names). Each case has a folder of its own:
#   temp-to-file/     .app.ini.tmp -> the user's notes.txt
#   temp-to-nothing/  .app.ini.tmp -> made-by-nobody, which does not exist
#   temp-to-folder/   .app.ini.tmp -> a folder
#   file-is-link/     app.ini -> real.ini beside it
#   planted_links.sh make DIR
#   planted_links.sh check DIR    after the cases: every link is still a link
#                                 to where it was, and nothing was made
set -u
dir=$2
case $1 in
  make)
    rm -rf "$dir"
    mkdir -p "$dir" || exit 1
    printf "the user's own words\n" >"$dir/notes.txt"
    mkdir -p "$dir/a-folder"
    for c in temp-to-file temp-to-nothing temp-to-folder file-is-link; do
      mkdir -p "$dir/$c" && printf '[Options]\r\nAutoSave=0\r\n' >"$dir/$c/app.ini" || exit 1
    done
    ln -s ../notes.txt "$dir/temp-to-file/.app.ini.tmp"
    ln -s made-by-nobody "$dir/temp-to-nothing/.app.ini.tmp"
    ln -s ../a-folder "$dir/temp-to-folder/.app.ini.tmp"
    mv "$dir/file-is-link/app.ini" "$dir/file-is-link/real.ini"
    ln -s real.ini "$dir/file-is-link/app.ini"
    ;;
  check)
    status=0
    for link in "temp-to-file/.app.ini.tmp ../notes.txt" "temp-to-nothing/.app.ini.tmp made-by-nobody" \
                "temp-to-folder/.app.ini.tmp ../a-folder" "file-is-link/app.ini real.ini"; do
      set -- $link
      if [ ! -L "$dir/$1" ] || [ "$(readlink "$dir/$1")" != "$2" ]; then
        echo "$1 is no longer a link to $2" >&2
        status=1
      fi
    done
    [ -f "$dir/notes.txt" ] || { echo "notes.txt is gone" >&2; status=1; }
    [ -d "$dir/a-folder" ] && [ -z "$(ls -A "$dir/a-folder")" ] || { echo "a-folder was changed" >&2; status=1; }
    [ ! -e "$dir/temp-to-nothing/made-by-nobody" ] || { echo "made-by-nobody was made" >&2; status=1; }
    rm -rf "$dir"
    exit $status
    ;;
esac
exit 0
