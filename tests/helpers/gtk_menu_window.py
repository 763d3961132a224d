#!/usr/bin/env python3
# The GTK 3 probe of the shortcut coach's desktop tests, the twin of menu_window.cpp: a window
# titled by its first argument whose File menu holds "New Window" (Ctrl+N) and "Recent" (no
# shortcut). It prints "ready <window id>", "menu File <x> <y>", "item <x> <y> <title>" for each
# item once the menu has opened, and "ran: <title>" when an item was chosen.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def centre(widget):
    allocation = widget.get_allocation()
    _, x, y = widget.get_window().get_origin()
    return "%d %d" % (x + allocation.x + allocation.width // 2, y + allocation.y + allocation.height // 2)


def main():
    GLib.set_prgname("GtkProbe")
    GLib.set_application_name("GtkProbe")
    window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "GTK menu window")
    window.set_default_size(480, 320)
    window.connect("destroy", Gtk.main_quit)
    accelerators = Gtk.AccelGroup()
    window.add_accel_group(accelerators)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    bar = Gtk.MenuBar()
    file_title = Gtk.MenuItem(label="File")
    menu = Gtk.Menu()
    file_title.set_submenu(menu)
    items = []
    new_window = Gtk.MenuItem(label="New Window")
    key, modifiers = Gtk.accelerator_parse("<Primary>n")
    new_window.add_accelerator("activate", accelerators, key, modifiers, Gtk.AccelFlags.VISIBLE)
    recent = Gtk.MenuItem(label="Recent")
    for item in (new_window, recent):
        item.connect("activate", lambda chosen: say("ran: " + chosen.get_label()))
        menu.append(item)
        items.append(item)
    bar.append(file_title)
    box.pack_start(bar, False, False, 0)
    box.pack_start(Gtk.Label(label=""), True, True, 0)
    window.add(box)

    def opened(_menu):
        def report():
            for item in items:
                say("item %s %s" % (centre(item), item.get_label()))
            return False

        GLib.timeout_add(100, report)

    menu.connect("show", opened)

    def shown(_window, _event):
        say("ready %d" % window.get_window().get_xid())
        say("menu File " + centre(file_title))
        return False

    window.connect("map-event", shown)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
