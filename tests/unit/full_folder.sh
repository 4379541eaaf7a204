#!/bin/sh
# A folder on a file system with no room left, holding one writable file,
# full.ini: for the profile-service case of a save that has no room for its
# temporary copy.
#   full_folder.sh make DIR      (a small tmpfs mounted there: root only)
#   full_folder.sh remove DIR
# Where none can be mounted, no folder is left and that case is skipped.
set -u
dir=$2
case $1 in
  make)
    mountpoint -q "$dir" && umount "$dir"
    rm -rf "$dir"
    mkdir -p "$dir" || exit 1
    if ! said=$(mount -t tmpfs -o size=64k,mode=0777 tmpfs "$dir" 2>&1); then
      echo "cannot mount a small file system here ($said); its case will be skipped"
      rmdir "$dir"
      exit 0
    fi
        # A block of its own for the file; every other one taken, so that the
    # case's few bytes fit in the file and nothing fits beside it.
    head -c 4096 /dev/zero >"$dir/full.ini" && chmod 666 "$dir/full.ini"
    dd if=/dev/zero of="$dir/filler" bs=4k 2>/dev/null
    ;;
  remove)
    mountpoint -q "$dir" && umount "$dir"
    rm -rf "$dir"
    ;;
esac
exit 0
