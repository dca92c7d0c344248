#!/bin/sh
# Decodes a JPEG natively with libjpeg-turbo's djpeg and checks its size.
#   check_jpeg_size.sh FILE WIDTH HEIGHT
set -e
header=$(djpeg -pnm "$1" | head -c 15 | tr '\n' ' ')
case "$header" in
  "P6 $2 $3 "*) echo "$1: decodes, $2 x $3"; exit 0 ;;
esac
echo "$1: '$header', expected a $2 x $3 picture"
exit 1
