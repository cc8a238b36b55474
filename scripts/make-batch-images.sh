#!/bin/sh
# Writes the batch window's images into Resources/Images with ImageMagick, our own simple glyphs:
# the completion report's icons (icon_batch_success, icon_batch_cancel; 64x64 discs with a tick
# and a cross), the output-sharpening samples (sharpen_none ... sharpen_high; 120x60, a framed
# square from soft to crisp), the preset-table icons (last_used_icon, webIcon, emailIcon and their
# "_on" forms; 16x16 line glyphs in grey and in the selection's amber) and folder_icon (16x14).
# Rerun after changing it.
set -e
cd "$(dirname "$0")/../Resources/Images"
convert -size 64x64 xc:none -fill '#3FAE5A' -draw 'circle 32,32 32,4' -stroke white -strokewidth 5 -fill none \
  -draw 'polyline 19,33 28,42 45,23' icon_batch_success.png
convert -size 64x64 xc:none -fill '#C8553D' -draw 'circle 32,32 32,4' -stroke white -strokewidth 5 \
  -draw 'line 22,22 42,42' -draw 'line 42,22 22,42' icon_batch_cancel.png
sample() {  # name blur [unsharp]
  convert -size 120x60 xc:'#2A2F35' -fill '#BBBBBB' -draw 'rectangle 20,12 100,48' -fill '#2A2F35' \
    -draw 'rectangle 40,24 80,36' -blur "0x$2" ${3:+-unsharp "$3"} "sharpen_$1.png"
}
sample none 3
sample low 1.6
sample medium 0.7 0x2+1+0
sample high 0 0x2+2+0
for state in off on; do
  colour='#919191'; suffix=''
  if [ "$state" = on ]; then colour='#FDB841'; suffix='_on'; fi
  convert -size 16x16 xc:none -stroke "$colour" -strokewidth 1.5 -fill none -draw 'circle 8,8 8,2' \
    -draw 'polyline 8,5 8,8 11,10' "last_used_icon$suffix.png"
  convert -size 16x16 xc:none -stroke "$colour" -strokewidth 1.2 -fill none -draw 'circle 8,8 8,2' \
    -draw 'ellipse 8,8 3,6 0,360' -draw 'line 2,8 14,8' "webIcon$suffix.png"
  convert -size 16x16 xc:none -stroke "$colour" -strokewidth 1.2 -fill none -draw 'rectangle 2,4 14,12' \
    -draw 'polyline 2,4 8,9 14,4' "emailIcon$suffix.png"
done
convert -size 16x14 xc:none -fill '#BBBBBB' -draw 'rectangle 0,3 15,13' -draw 'rectangle 0,1 6,3' folder_icon.png
