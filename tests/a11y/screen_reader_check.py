"""The window as a screen reader reads it, through AT-SPI.

Run by screen_reader_test.sh inside its own X server and session bus, with
the program already started in the folder given as the only argument. Every
check prints what it found; the exit status is 0 only when all held.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

RUN_FOLDER = sys.argv[1]
FAILURES = []

REQUIRED_NAMES = [
    "文本", "音频编码", "音频采样率", "appkey", "token", "场景", "类型", "发音", "音量", "语速",
    "语调", "保存文件名", "测试播放", "生成", "播放", "播放位置", "同时生成字幕", "常用设置",
    "保存为常用设置…", "历史记录", "角色与读音…",
]

# Tab from the text box: every enabled control once, then the text box again.
# The player's controls are disabled until it has something to play.
TAB_ORDER = [
    "音频编码", "音频采样率", "appkey", "token", "场景", "类型", "发音", "音量", "音量", "语速",
    "语速", "语调", "语调", "保存文件名", "测试播放", "生成", "同时生成字幕", "常用设置",
    "保存为常用设置…", "历史记录", "角色与读音…", "文本",
]


def fail(message):
    FAILURES.append(message)
    print("FAILED:", message, flush=True)


def pump(seconds):
    """Lets AT-SPI events arrive for `seconds`."""
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def find_application(limit):
    end = time.time() + limit
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == "org.shengxia.Shengxia":
                return application
        time.sleep(0.25)
    return None


def walk(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def has(node, state):
    return node.getState().contains(state)


# The names of the controls that took the focus, in order, as the focus
# events tell them (an item stands for its list).
FOCUSED = []


def on_focus(event):
    if event.detail1 != 1 or event.source is None:
        return
    node = event.source
    if node.getRole() == pyatspi.ROLE_LIST_ITEM and node.parent is not None:
        node = node.parent
    FOCUSED.append(node.name)


def window_id():
    found = subprocess.run(["xdotool", "search", "--name", "声匣语音合成"], capture_output=True,
                           text=True, check=False).stdout.split()
    return found[0] if found else None


def key(keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)
    pump(0.3)


def main():
    application = find_application(30)
    if application is None:
        print("FAILED: the window never appeared on the accessibility bus", flush=True)
        return 1
    pump(1)

    # Every control that takes focus (and can be seen) has a name.
    names = set()
    for node in walk(application):
        if has(node, pyatspi.STATE_FOCUSABLE) and has(node, pyatspi.STATE_SHOWING):
            names.add(node.name)
            if not node.name:
                fail("a focusable %s without a name" % node.getRoleName())
    for name in REQUIRED_NAMES:
        if name not in names:
            fail("no control named %s" % name)
    print("names:", sorted(names), flush=True)

    # The keys go to the window (there is no window manager to give it the
    # keyboard).
    window = window_id()
    if window is None:
        fail("no X window of the program")
        return 1
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    # The Tab order, from the text box.
    text_box = next(n for n in walk(application)
                    if n.name == "文本" and n.getRole() == pyatspi.ROLE_TEXT)
    text_box.queryComponent().grabFocus()
    pump(0.5)
    FOCUSED.clear()
    visited = []
    for _ in TAB_ORDER:
        before = len(FOCUSED)
        key("Tab")
        # A loaded machine may take its time to tell where the focus went.
        end = time.time() + 5
        while len(FOCUSED) == before and time.time() < end:
            pump(0.05)
        visited.append(FOCUSED[-1] if len(FOCUSED) > before else None)
    print("tab order:", visited, flush=True)
    if visited != TAB_ORDER:
        fail("Tab visits %s" % visited)

    # A status bar change is announced.
    announced = []

    def on_name(event):
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
            announced.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")

    # Choose a voice and type a text with the keyboard alone, then Ctrl+Enter.
    for mnemonic in ("alt+j", "alt+l", "alt+f"):
        key(mnemonic)
        key("Down")
    key("alt+w")
    subprocess.run(["xdotool", "type", "--delay", "20", "hello"], check=True)
    key("ctrl+Return")
    saved = []
    end = time.time() + 60
    while time.time() < end and not saved:
        pump(0.5)
        folder = os.path.join(RUN_FOLDER, "wav")
        saved = os.listdir(folder) if os.path.isdir(folder) else []
    print("saved:", saved, flush=True)
    if not saved:
        fail("Ctrl+Enter saved no file")
    pump(1)
    print("status bar announced:", announced, flush=True)
    if not any(text.startswith("已保存") for text in announced):
        fail("the status bar's change was not announced")

    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
