# Work is never lost: the editor killed after an edit offers the autosaved
# work at the next start, which comes back intact; the caption tells unsaved
# work; closing with changes asks first, and cancelling keeps the editor
# open; a draft named at the command line opens at start.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

"$CONVERT" -size 40x30 xc:'#0000FF' "$WORK/picture.png"
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
# Autosave every second instead of every minute.
printf '[设置]\r\n自动保存秒数=1\r\n' | iconv -f UTF-8 -t GBK >"$HOME_DIR/tphcq.ini"

recovery_files() { find "$HOME_DIR/autosave" -name '*.autosave' 2>/dev/null | sort; }
has_recovery_of() { [ -s "$HOME_DIR/autosave/session-$1.autosave" ]; }

start_editor "$HOME_DIR"
file_menu $FILE_ADD_PICTURE
choose_file "打开" "$WORK/picture.png"
wait_until 15 "the caption to tell unsaved work" window_shown "未命名\\* - $MAIN_CAPTION"
wait_until 15 "the autosave" has_recovery_of "$APP_PID"

# Killed: no chance to clean up or ask.
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
expect_eq "$(recovery_files | wc -l)" "1" "recovery files left by the killed editor"

start_editor "$HOME_DIR"
# The question carries the main window's caption too: the main window is
# the one made first.
two_named() { [ "$(windows_named "$MAIN_CAPTION" | wc -l)" -ge 2 ]; }
wait_until 15 "the recovery question" two_named
MAIN=$(windows_named "$MAIN_CAPTION" | sort -n | head -1)
$ATSPI names "$MAIN_CAPTION" | grep -q "发现未保存的工作，是否恢复？" || fail "the question was not the recovery question"
accept_message
wait_until 15 "the recovered work, unsaved" window_shown "未命名\\* - $MAIN_CAPTION"

save_draft "$WORK/recovered.hccg"
wait_until 15 "the caption naming the draft" window_shown "recovered.hccg - $MAIN_CAPTION"
"$TPHCQ_CLI" render "$WORK/recovered.hccg" -o "$WORK/recovered.png" || fail "tphcq-cli could not render the draft"
expect_eq "$(run_length "$WORK/recovered.png" 0 5 1 0 "#0000FF")" "40" "the recovered picture's width"
expect_eq "$(run_length "$WORK/recovered.png" 5 0 0 1 "#0000FF")" "30" "the recovered picture's height"

# A change, then Ctrl+Q: the question; 取消 keeps the editor and the work.
file_menu $FILE_ADD_PICTURE
choose_file "打开" "$WORK/picture.png"
wait_until 15 "the caption marking the change" window_shown "recovered.hccg\\* - $MAIN_CAPTION"
focus_main
xdotool key ctrl+q
wait_until 15 "the close question" dialog_shown "$MAIN_CAPTION"
$ATSPI names "$MAIN_CAPTION" | grep -q "是否保存对当前作品的修改？" || fail "the question was not the close question"
$ATSPI focus "$MAIN_CAPTION" "取消" || fail "no button 取消"
xdotool key space
wait_until 15 "the question to close" dialog_gone "$MAIN_CAPTION"
kill -0 "$APP_PID" || fail "the editor ended although the close was cancelled"

# 不保存 ends the editor normally: nothing is left to recover.
focus_main
xdotool key ctrl+q
wait_until 15 "the close question again" dialog_shown "$MAIN_CAPTION"
$ATSPI focus "$MAIN_CAPTION" "不保存" || fail "no button 不保存"
xdotool key space
deadline=$(($(now_ms) + 20000))
while kill -0 "$APP_PID" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "the editor did not end after 不保存"
    sleep 0.05
done
wait "$APP_PID" || fail "the editor ended with an error"
APP_PID=""
expect_eq "$(recovery_files | wc -l)" "0" "recovery files after a normal end"

# "Open with": the draft named at the command line opens at start.
"$TPHCQ" --home "$HOME_DIR" "$WORK/recovered.hccg" >>"$WORK/editor.log" 2>&1 &
APP_PID=$!
wait_until 30 "the draft opened at start" window_shown "recovered.hccg - $MAIN_CAPTION"
MAIN=$(windows_named "recovered.hccg - $MAIN_CAPTION" | sed -n 1p)
stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"
echo "PASS"
