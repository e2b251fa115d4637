# "帮助文档" opens the user guide beside the program in the desktop's browser:
# the browser (a stand-in that writes down the address it was given, put
# first on PATH as xdg-open, which is what the desktop hands local files
# to) gets the guide's index.html, which holds the guide's sections. A copy
# of the program without the guide beside it says "没找到帮助文档！", and
# one on a system without any browser says it cannot open the guide.
TPHCQ_E2E_ACCESSIBLE=1
source "$(dirname "$0")/e2e_lib.sh"

mkdir -p "$WORK/browser" "$WORK/nobrowser"
cat >"$WORK/browser/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$WORK/opened.txt"
EOF
chmod +x "$WORK/browser/xdg-open"
export PATH="$WORK/browser:$PATH"

# message_says TEXT: the message box showing carries the text.
message_says() { $ATSPI names "$MAIN_CAPTION" | grep -qF "$1"; }

guide="$(dirname "$TPHCQ")/guide/index.html"
[ -f "$guide" ] || fail "the build put no guide beside the program: $guide"

start_editor
menu h 1
wait_until 15 "the browser to be started" test -s "$WORK/opened.txt"
expect_eq "$(cat "$WORK/opened.txt")" "file://$guide" "the address the browser was given"
# Nothing else was said: a message would be modal, and the about window
# could not open.
menu h 0
wait_until 15 "the about window" dialog_shown "关于"
accept_message "关于"
for heading in 快速上手 选择、移动和改变大小 “格式”选项卡 时间轴 补间动画 播放动画 “属性”选项卡 \
    导入图片、图片序列和视频 录制 去除背景色 生成动画和合成保存 草稿 撤销和重做 自动保存和恢复 命令行工具 快捷键; do
    grep -q "<h2 id=\"[a-z-]*\">$heading</h2>" "$guide" || fail "the guide has no section $heading"
done
stop_editor

# The same program elsewhere, with no guide beside it.
mkdir -p "$WORK/bare"
cp "$TPHCQ" "$WORK/bare/tphcq"
TPHCQ="$WORK/bare/tphcq"
rm -f "$WORK/opened.txt"
start_editor "$WORK/home-bare"
menu h 1
wait_until 15 "the message" dialog_shown "$MAIN_CAPTION"
wait_until 15 "the message to say the guide is missing" message_says "没找到帮助文档！"
accept_message
[ ! -e "$WORK/opened.txt" ] || fail "a browser was started without a guide"
stop_editor

# A guide beside the program, but no program on this system shows it.
mkdir -p "$WORK/bare/guide"
cp "$guide" "$WORK/bare/guide/index.html"
HOME_DIR="$WORK/home-nobrowser"
mkdir -p "$HOME_DIR"
env PATH="$WORK/nobrowser" "$TPHCQ" --home "$HOME_DIR" >>"$WORK/editor.log" 2>&1 &
APP_PID=$!
wait_until 30 "the main window" window_shown "$MAIN_CAPTION"
wait_until 30 "the property window" window_shown "属性设置"
MAIN=$(windows_named "$MAIN_CAPTION" | sed -n 1p)
menu h 1
wait_until 15 "the message" dialog_shown "$MAIN_CAPTION"
wait_until 15 "the message to say the guide cannot be opened" \
    message_says "无法打开帮助文档：$WORK/bare/guide/index.html"
accept_message
stop_editor
expect_eq "$EXIT_STATUS" "0" "exit status"
echo "PASS"
