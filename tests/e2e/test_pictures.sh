# A user opens a background picture, adds a picture on top, saves the
# composite and a draft, and reopens the draft in a new session: the canvas
# follows every step, the saved picture matches what the command-line
# renderer makes of the draft, and the reopened draft shows the same canvas.
source "$(dirname "$0")/e2e_lib.sh"

make_pictures

start_editor


open_background
expect_eq "$(run_length "$WORK/shot.png" 0 "$((top + 5))" 1 0 "#FF0000")" "300" "canvas width after the background"
expect_eq "$(run_length "$WORK/shot.png" 5 "$top" 0 1 "#FF0000")" "200" "canvas height after the background"

file_menu $FILE_ADD_PICTURE
choose_file "打开" "$WORK/picture.png"
wait_until 15 "the blue picture on top" corner_shows "#0000FF"
expect_eq "$(run_length "$WORK/shot.png" 0 "$((top + 5))" 1 0 "#0000FF")" "50" "picture width"
expect_eq "$(run_length "$WORK/shot.png" 5 "$top" 0 1 "#0000FF")" "40" "picture height"
expect_eq "$(run_length "$WORK/shot.png" 50 "$((top + 5))" 1 0 "#FF0000")" "250" "background right of the picture"
"$CONVERT" "$WORK/shot.png" -crop "300x200+0+$top" +repage "$WORK/canvas-before.png"

file_menu $FILE_SAVE_COMPOSITE
choose_file "另存为" "$WORK/composite.png"
accept_message
[ -f "$WORK/composite.png" ] || fail "the composite was not written"
expect_eq "$("$IDENTIFY" -format '%w %h' "$WORK/composite.png")" "300 200" "composite size"
expect_eq "$(pixel "$WORK/composite.png" 10 10)" "#0000FF" "composite pixel on the picture"
expect_eq "$(pixel "$WORK/composite.png" 49 39)" "#0000FF" "composite pixel at the picture's corner"
expect_eq "$(pixel "$WORK/composite.png" 50 39)" "#FF0000" "composite pixel right of the picture"
expect_eq "$(pixel "$WORK/composite.png" 299 199)" "#FF0000" "composite pixel at the far corner"

save_draft "$WORK/work.hccg"
[ -s "$WORK/work.hccg" ] || fail "the draft was not written"

# The draft keeps the file bytes of the picture and of the background, so
# its render matches the composite exactly.
"$TPHCQ_CLI" render "$WORK/work.hccg" -o "$WORK/cli.png" || fail "tphcq-cli could not render the draft"
differing() { pixels_differing "$@"; }
"$CONVERT" "$WORK/composite.png" -crop 50x40+0+0 +repage "$WORK/composite-picture.png"
"$CONVERT" "$WORK/cli.png" -crop 50x40+0+0 +repage "$WORK/cli-picture.png"
expect_eq "$(differing "$WORK/composite-picture.png" "$WORK/cli-picture.png")" "0" \
    "picture pixels that differ between the saved composite and the draft's render"
expect_eq "$(differing "$WORK/composite.png" "$WORK/cli.png")" "0" \
    "pixels that differ between the composite and the draft's render"

stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status of the first session"

# A new session on a fresh home folder: the empty canvas first, then the
# draft brings back the same picture.
start_editor "$WORK/home2"
wait_until 15 "the empty canvas" corner_shows "#FFFFFF"
file_menu $FILE_OPEN_DRAFT
choose_file "打开" "$WORK/work.hccg"
wait_until 15 "the draft on the canvas" corner_shows "#0000FF"
"$CONVERT" "$WORK/shot.png" -crop "300x200+0+$top" +repage -alpha off "$WORK/canvas-after.png"
"$CONVERT" "$WORK/cli.png" -alpha off "$WORK/cli-opaque.png"
expect_eq "$(differing "$WORK/canvas-after.png" "$WORK/cli-opaque.png")" "0" \
    "pixels that differ between the reopened canvas and the draft's render"
expect_eq "$(differing "$WORK/canvas-before.png" "$WORK/canvas-after.png")" "0" \
    "pixels that differ between the canvas before saving and after reopening"
expect_eq "$(run_length "$WORK/shot.png" 0 "$((top + 5))" 1 0 "#0000FF")" "50" "reopened picture width"
expect_eq "$(run_length "$WORK/shot.png" 300 "$((top + 5))" 1 0 "#FF0000")" "0" "nothing beyond the reopened canvas"

stop_editor
echo "PASS"
