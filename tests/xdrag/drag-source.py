#!/usr/bin/python3
# A file manager's drag, for the window's drop test: a small GTK window at
# the top left of the screen whose one label drags the files named on the
# command line as text/uri-list, the way file managers offer them (copy,
# move or link).
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [GLib.filename_to_uri(path, None) for path in sys.argv[1:]]

window = Gtk.Window(title="drag-source")
window.set_default_size(120, 120)
window.move(0, 0)
box = Gtk.EventBox()
box.add(Gtk.Label(label="files"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK)
box.drag_source_add_uri_targets()


def data_get(widget, context, selection, info, time):
    selection.set_uris(uris)


def drag_end(widget, context):
    print("drag ended", flush=True)


box.connect("drag-data-get", data_get)
box.connect("drag-end", drag_end)
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("ready", flush=True)
Gtk.main()
