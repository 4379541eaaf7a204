#!/bin/sh
# A folder in which no file can be made, renamed or removed, holding one
# writable file, locked.ini: for the profile-service cases of a settings file
# whose folder the user may not write.
#   locked_folder.sh make DIR      (as root the folder is made immutable, which
#   locked_folder.sh remove DIR     binds root too; otherwise read-only)
# Where it cannot be locked, no folder is left and those cases are skipped.
set -u
dir=$2
unlock() { chattr -i "$dir" 2>/dev/null; chmod u+w "$dir" 2>/dev/null; }
case $1 in
  make)
    [ -d "$dir" ] && unlock
    rm -rf "$dir"
    mkdir -p "$dir" && : >"$dir/locked.ini" && chmod 666 "$dir/locked.ini" || exit 1
    if [ "$(id -u)" -eq 0 ]; then locked=$(chattr +i "$dir" 2>&1); else locked=$(chmod a-w "$dir" 2>&1); fi
    if [ $? -ne 0 ] || touch "$dir/probe" 2>/dev/null; then
      echo "cannot lock a folder here ($locked); its cases will be skipped"
      unlock
      rm -rf "$dir"
    fi
    ;;
  remove)
    [ -d "$dir" ] && unlock
    rm -rf "$dir"
    ;;
esac
exit 0
