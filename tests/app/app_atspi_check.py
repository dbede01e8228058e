#!/usr/bin/python3
"""The real program as a screen reader meets it: through the desktop's accessibility bus (AT-SPI),
read with pyatspi, and worked with the keyboard alone (xdotool's key presses on the X server).

Run inside an X server and a D-Bus session of its own (xvfb-run, dbus-run-session), which starts
the accessibility bus when the program and this script ask for it. Usage:

    app_atspi_check.py PROGRAM

It checks every control's role and name against a table; lists a folder with the keyboard alone
(the folder tree focused, the folder typed, the Menu key, "List Folder") and reads the list pane's
rows back with their levels; saves through "Save List..." with keys only and compares the file with
a save through "Save list" pressed with the mouse; and that pressing "Save list" and "?" through
AT-SPI answers at once, the window following. Exits 0 when all held, 1 with the failures listed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED:", what, flush=True)
    return condition


def wait_for(predicate, what, timeout=15.0):
    """Polls predicate until it returns something true; None (and a failure) after timeout."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = predicate()
        except GLib.Error:
            value = None
        if value:
            return value
        pump(0.05)
    check(False, "timed out waiting for " + what)
    return None


def pump(seconds):
    """Runs GLib's loop for a while, so that AT-SPI events reach their listeners."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "60", *names], check=True)
    pump(0.3)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
    pump(0.3)


def descendants(node, depth=0):
    """Every accessible below node, depth first, with its depth below node."""
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child, depth + 1
        yield from descendants(child, depth + 1)


def find(root, name, role=None):
    for node, _ in descendants(root):
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower() == name:
            return app
    return None


def frame_named(app, title):
    if app is None:
        return None
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == title and window.getRoleName() == "frame":
            return window
    return None


def top_window(app, role, name=None):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None:
            continue
        if window.getRoleName() == role and (name is None or window.name == name):
            if window.getState().contains(pyatspi.STATE_SHOWING):
                return window
    return None


class FocusWatch:
    """The items that took the keyboard, as AT-SPI announces them to a screen reader: a menu
    that Qt opens is reached through its items' focus, not among the program's windows."""

    def __init__(self):
        self.focused = []
        pyatspi.Registry.registerEventListener(self.on_event, "object:state-changed:focused")

    def on_event(self, event):
        if event.detail1 == 1 and event.source is not None:
            try:
                self.focused.append(event.source)
            except GLib.Error:
                pass

    def menu_items(self):
        """The menu entries that took the keyboard, in turn."""
        items = []
        for node in self.focused:
            try:
                if node.getRoleName() == "menu item":
                    items.append(node)
            except GLib.Error:
                continue
        return items

    def last_menu_item(self):
        items = self.menu_items()
        return items[-1] if items else None

    def choose_last_entry(self, what, entries, row=None):
        """In the menu just opened: Up goes round to its last entry, which must be `what`;
        checks the menu's entries (and that it opened at the row, wherever the pointer is),
        then Return chooses it."""
        self.focused.clear()
        keys("Up")
        item = wait_for(lambda: self.last_menu_item(), "a menu entry with the keyboard")
        if item is None:
            return False
        check(item.name == what, "the last menu entry is %r, not %r" % (what, item.name))
        check(menu_entries(item.parent) == entries,
              "the menu's entries: %r" % menu_entries(item.parent))
        if row is not None:
            menu = item.parent.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            place = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            # Below the row, as a file manager puts it: the row stays in sight.
            check(place.x <= menu.x < place.x + place.width and
                  place.y + place.height - 2 <= menu.y <= place.y + place.height + 2,
                  "the menu at (%d, %d) opened below the row %r at (%d, %d) %d x %d"
                  % (menu.x, menu.y, row.name, place.x, place.y, place.width, place.height))
        keys("Return")
        return True


def menu_entries(menu):
    return [menu.getChildAtIndex(i).name for i in range(menu.childCount)
            if menu.getChildAtIndex(i).getRoleName() == "menu item"]


def is_row(node):
    # Qt's bridge gives a tree item the role of a table cell, with "tree item" as its name.
    return node.getRoleName() == "table cell" and node.getLocalizedRoleName() == "tree item"


def rows(tree):
    """The tree's rows as a screen reader walks them: (level, name), level 1 for the top row."""
    return [(depth, node.name) for node, depth in descendants(tree) if is_row(node)]


def focused_row(tree):
    for node, _ in descendants(tree):
        if is_row(node) and node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def press(node):
    """The node's press action through AT-SPI; returns how long the call took."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() == "press":
            start = time.monotonic()
            action.doAction(i)
            return time.monotonic() - start
    check(False, "no press action on " + node.name)
    return 0.0


def click(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x = extents.x + extents.width // 2
    y = extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    pump(0.3)


# Every control of the main window: its name, and its role as AT-SPI names it.
CONTROLS = [
    ("Folder tree", "tree"),
    ("List pane", "tree"),
    ("Splitter", "separator"),
    ("Toolbar", "panel"),
    ("Save list", "push button"),
    ("Max Depth:", "label"),
    ("Max Depth", "text"),
    ("File type", "combo box"),
    ("Help area", "panel"),
    ("Help", "push button"),
    ("Web browser download", "link"),
    ("Links", "panel"),
    ("Open-source system", "link"),
    ("File sharing", "link"),
    ("E-mail the author", "push button"),
]

LISTING = b"Project\r\n\tdocs\r\n\t\treadme.txt\r\n\tsrc\r\n\t\tmain.cpp\r\n\tnotes [draft].md\r\n"
PANE_ROWS = [(1, "Project"), (2, "docs"), (3, "readme.txt"), (2, "src"), (3, "main.cpp"),
             (2, "notes [draft].md")]


def save_through_dialog(app, path):
    """In the save dialog that is opening: types the path, saves, and closes the confirmation."""
    dialog = wait_for(lambda: top_window(app, "dialog"), "the save dialog")
    if dialog is None:
        return
    # The file name box has the keyboard when the dialog opens.
    keys("ctrl+a")
    type_text(path)
    keys("Return")
    wait_for(lambda: os.path.exists(path), "the file " + path)
    box = wait_for(lambda: find(app, path + " saved.", None), "the confirmation box")
    if box is not None:
        keys("Return")
        wait_for(lambda: find(app, path + " saved.", None) is None, "the box to close")


def main():
    program = sys.argv[1]
    home = tempfile.mkdtemp(prefix="ravelmark-atspi-")
    try:
        project = os.path.join(home, "Desktop", "Project")
        for folder in ("docs", "src"):
            os.makedirs(os.path.join(project, folder))
        for name, size in (("docs/readme.txt", 6), ("src/main.cpp", 12),
                           ("notes [draft].md", 1)):
            with open(os.path.join(project, name), "wb") as file:
                file.write(b"x" * size)
        out = os.path.join(home, "out")
        os.makedirs(out)
        env = {k: v for k, v in os.environ.items()
               if k not in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME")}
        env.update(HOME=home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   LC_ALL="C.UTF-8")
        process = subprocess.Popen([program], env=env)
        try:
            run(process, out)
        finally:
            process.kill()
            process.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all held")
    return 0


def run(process, out):
    app = wait_for(lambda: application("ravelmark"), "the program on the accessibility bus", 30)
    if app is None:
        desktop = pyatspi.Registry.getDesktop(0)
        print("applications:", [desktop.getChildAtIndex(i).name
                                for i in range(desktop.childCount)])
        return
    frame = wait_for(lambda: frame_named(app, "Ravelmark"), "the main window as a frame")
    if frame is None:
        return
    # No window manager gives the window the keyboard: it is given the X server's focus itself.
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                             "^Ravelmark$"], capture_output=True, text=True).stdout.split()
    if not check(len(window) == 1, "one main window on the X server: %r" % window):
        return
    subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=True)
    pump(0.5)

    # Names and roles.
    for name, role in CONTROLS:
        node = find(frame, name)
        if check(node is not None, "a control named %r" % name):
            check(node.getRoleName() == role,
                  "%r is a %s, not a %s" % (name, role, node.getRoleName()))
    # The filter list's value: its chosen entry, the selected one among its entries.
    filter_list = find(frame, "File type", "combo box")
    if filter_list is not None:
        chosen = [node.name for node, _ in descendants(filter_list)
                  if node.getRoleName() == "list item" and
                  node.getState().contains(pyatspi.STATE_SELECTED)]
        check(chosen == ["All files (*.*)"], "the filter list's chosen entry: %r" % chosen)
    depth = find(frame, "Max Depth", "text")
    if depth is not None:
        check("the dropped folder counting as the first" in depth.description,
              "the depth box's description counts the dropped folder as the first level")

    folder_tree = find(frame, "Folder tree", "tree")
    list_pane = find(frame, "List pane", "tree")
    if folder_tree is None or list_pane is None:
        return

    # The folder tree's rows: a hierarchy with levels, the desktop's items below the desktop.
    tree_rows = rows(folder_tree)
    check(tree_rows[:1] == [(1, "Desktop")], "the folder tree's top row: %r" % tree_rows[:1])
    check((2, "Project") in tree_rows, "Project a level below the desktop: %r" % tree_rows)
    project_row = find(folder_tree, "Project", "table cell")
    if project_row is not None:
        check(project_row.parent.name == "Desktop", "Project's parent row is the desktop")
        check(project_row.getState().contains(pyatspi.STATE_EXPANDABLE),
              "Project can be opened")

    # The main job with the keyboard alone: the folder tree has the keyboard at the start; the
    # folder is typed, the Menu key opens the menu, and "List Folder" is its last entry.
    watch = FocusWatch()
    check(wait_for(lambda: folder_tree.getState().contains(pyatspi.STATE_FOCUSED),
                   "the folder tree to have the keyboard") is not None,
          "the folder tree has the keyboard")
    type_text("Proj")
    current = wait_for(lambda: focused_row(folder_tree), "a current row in the folder tree")
    check(current is not None and current.name == "Project",
          "typing moved to Project: %r" % (current.name if current else None))
    # The pointer rests over the list pane, away from the row the menu belongs to.
    pane_place = list_pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(pane_place.x + pane_place.width // 2),
                    str(pane_place.y + pane_place.height // 2)], check=True)
    keys("Menu")
    watch.choose_last_entry("List Folder", ["Open", "Rename", "Copy Path", "List Folder"],
                            current)
    listed = wait_for(lambda: rows(list_pane) == PANE_ROWS and rows(list_pane),
                      "the list pane to list Project")
    check(listed == PANE_ROWS, "the list pane's rows and levels: %r" % rows(list_pane))

    # Save with keys only: Tab to the list pane, Shift+F10, "Save List...".
    keys("Tab")
    check(wait_for(lambda: list_pane.getState().contains(pyatspi.STATE_FOCUSED),
                   "the list pane to have the keyboard") is not None, "Tab reaches the list pane")
    keys("shift+F10")
    pane_entries = ["Open", "Rename", "Copy Path", "Copy List", "Save List...", "Help"]
    watch.focused.clear()
    keys("Up", "Up")
    # Up goes round to "Help", then to "Save List...".
    item = wait_for(lambda: watch.last_menu_item() if len(watch.menu_items()) >= 2 else None,
                    "the list pane's menu with the keyboard")
    if item is not None:
        check(item.name == "Save List...", "Up twice is on %r" % item.name)
        check(menu_entries(item.parent) == pane_entries,
              "the list pane's menu: %r" % menu_entries(item.parent))
    keys("Return")
    by_keys = os.path.join(out, "keys.txt")
    save_through_dialog(app, by_keys)

    # The same save with the mouse on "Save list".
    save_button = find(frame, "Save list", "push button")
    by_mouse = os.path.join(out, "mouse.txt")
    if save_button is not None:
        click(save_button)
        save_through_dialog(app, by_mouse)
    if check(os.path.exists(by_keys) and os.path.exists(by_mouse), "both files saved"):
        with open(by_keys, "rb") as keys_file, open(by_mouse, "rb") as mouse_file:
            saved = keys_file.read()
            check(saved == mouse_file.read(), "the key save equals the mouse save")
            check(saved == LISTING, "the saved listing: %r" % saved)

    # "Help" in the list pane's menu opens the help window; its Close button closes it.
    keys("Menu")
    if watch.choose_last_entry("Help", pane_entries):
        help_window = wait_for(lambda: top_window(app, "dialog", "Ravelmark Help") or
                               top_window(app, "dialog"), "the help window")
        if help_window is not None:
            for name, role in (("Help text", "text"), ("Close", "push button"),
                               ("E-mail the author", "push button")):
                node = find(help_window, name)
                if check(node is not None, "the help window's %r" % name):
                    check(node.getRoleName() == role,
                          "%r is a %s, not a %s" % (name, role, node.getRoleName()))
            close = find(help_window, "Close", "push button")
            if close is not None:
                press(close)
            wait_for(lambda: not help_window.getState().contains(pyatspi.STATE_SHOWING),
                     "the help window to close")

    # A pressed control answers at once; the dialog it opens comes after.
    if save_button is not None:
        took = press(save_button)
        check(took < 2.0, "Press on Save list answered after %.1f s" % took)
        if wait_for(lambda: top_window(app, "dialog"), "the save dialog after Press"):
            keys("Escape")
            wait_for(lambda: top_window(app, "dialog") is None, "the save dialog to close")

    # Rows an expansion adds are announced, each as a child of the opened row.
    added = []
    listener = lambda event: added.append(event.any_data.name if event.any_data else None)
    pyatspi.Registry.registerEventListener(listener, "object:children-changed:add")
    try:
        project_row = find(folder_tree, "Project", "table cell")
        if project_row is not None:
            action = project_row.queryAction()
            names = [action.getName(i).lower() for i in range(action.nActions)]
            if check("toggle" in names, "Project has the toggle action: %r" % names):
                action.doAction(names.index("toggle"))
            wait_for(lambda: project_row.childCount == 2, "Project's rows in the folder tree")
            check([project_row.getChildAtIndex(i).name for i in range(project_row.childCount)]
                  == ["docs", "src"], "Project's child rows")
            check(project_row.getState().contains(pyatspi.STATE_EXPANDED), "Project is open")
            wait_for(lambda: "docs" in added and "src" in added, "the added rows' announcement")
    finally:
        pyatspi.Registry.deregisterEventListener(listener, "object:children-changed:add")
    check(process.poll() is None, "the program still runs")


if __name__ == "__main__":
    sys.exit(main())
