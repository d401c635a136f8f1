#!/usr/bin/env python3
"""A GTK 3 window with one text entry, for the live hot-key test.

Arguments: window title, text, selection start, selection end (equal: the caret), and
optionally "button": a window whose only control is a button, so no text field has the focus.
Prints "ready" once the window is shown and its control has the focus.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    title, text, start, end = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    button = len(sys.argv) > 5 and sys.argv[5] == "button"
    win = Gtk.Window(title=title)
    control = Gtk.Button(label=text) if button else Gtk.Entry()
    if not button:
        control.set_text(text)
    win.add(control)
    win.connect("destroy", Gtk.main_quit)

    def place():
        control.grab_focus()
        if not button:
            control.select_region(start, end)
            if start == end:
                control.set_position(start)
        print("ready", flush=True)
        return False

    win.show_all()
    GLib.timeout_add(50, place)
    Gtk.main()


if __name__ == "__main__":
    main()
