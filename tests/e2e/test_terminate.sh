# A termination request (a logout, a kill, an update's restart) with unsaved
# work: the editor ends at once without asking, also while its close
# question is showing, and what was unsaved is written for the next start,
# which offers it and brings it back intact. Autosave's own period is an
# hour, so only the termination can have written the recovery file.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

"$CONVERT" -size 40x30 xc:'#0000FF' "$WORK/picture.png"
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
printf '[设置]\r\n自动保存秒数=3600\r\n' | iconv -f UTF-8 -t GBK >"$HOME_DIR/tphcq.ini"

recovery_files() { find "$HOME_DIR/autosave" -name '*.autosave' 2>/dev/null | sort; }
recovery_of() { echo "$HOME_DIR/autosave/session-$1.autosave"; }
# Any window of the editor other than the main and the property window: a
# question or a message.
other_windows() {
    xdotool search --onlyvisible --classname '^tphcq$' 2>/dev/null | grep -vx "$MAIN" | grep -vx "$PROPS" || true
}
recovery_question() { [ "$(windows_named "$MAIN_CAPTION" | wc -l)" -ge 2 ]; }
accept_recovery() {
    wait_until 15 "the recovery question" recovery_question
    MAIN=$(windows_named "$MAIN_CAPTION" | sort -n | head -1)
    $ATSPI names "$MAIN_CAPTION" | grep -q "发现未保存的工作，是否恢复？" || fail "the question was not the recovery question"
    accept_message
    wait_until 15 "the recovered work, unsaved" window_shown "未命名\\* - $MAIN_CAPTION"
    MAIN=$(windows_named "未命名\\* - $MAIN_CAPTION" | sed -n 1p)
}

# 1. Unsaved work, then TERM: no question, status 0, the work written.
start_editor "$HOME_DIR"
file_menu $FILE_ADD_PICTURE
choose_file "打开" "$WORK/picture.png"
wait_until 15 "the caption to tell unsaved work" window_shown "未命名\\* - $MAIN_CAPTION"
first=$APP_PID
[ ! -e "$(recovery_of "$first")" ] || fail "autosaved before the termination; the test proves nothing"
stop_editor 0
[ -s "$(recovery_of "$first")" ] || fail "the termination did not keep the unsaved work: $(recovery_files)"
expect_eq "$(recovery_files | wc -l)" "1" "recovery files after the termination"

# 2. The next start asks, and the work comes back. Then the close question
# is showing when TERM comes: the editor ends all the same, without waiting
# for an answer, and keeps the still unsaved work.
start_editor "$HOME_DIR"
accept_recovery
focus_main
xdotool key ctrl+q
wait_until 15 "the close question" dialog_shown "$MAIN_CAPTION"
$ATSPI names "$MAIN_CAPTION" | grep -q "是否保存对当前作品的修改？" || fail "the question was not the close question"
second=$APP_PID
stop_editor 0
[ -s "$(recovery_of "$second")" ] || fail "the termination during the close question lost the work: $(recovery_files)"
expect_eq "$(recovery_files | wc -l)" "1" "recovery files after the second termination"

# 3. Offered once more, recovered, and saved: the very picture of the first
# session.
start_editor "$HOME_DIR"
accept_recovery
save_draft "$WORK/recovered.hccg"
"$TPHCQ_CLI" render "$WORK/recovered.hccg" -o "$WORK/recovered.png" || fail "tphcq-cli could not render the draft"
expect_eq "$(run_length "$WORK/recovered.png" 0 5 1 0 "#0000FF")" "40" "the recovered picture's width"
expect_eq "$(run_length "$WORK/recovered.png" 5 0 0 1 "#0000FF")" "30" "the recovered picture's height"
[ -z "$(other_windows)" ] || fail "a window is still open: $(other_windows | xargs -r -n1 xdotool getwindowname)"
# Saved: nothing is left to recover after this termination.
stop_editor 0
expect_eq "$(recovery_files | wc -l)" "0" "recovery files after saving and terminating"
echo "PASS"
