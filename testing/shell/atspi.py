#!/usr/bin/python3
# The accessibility tree of the session's programs (AT-SPI), for end-to-end tests that must see
# and answer the shell's native windows as a user does: message boxes, the save dialog, the menu
# bar. Run inside testing/shell/session.sh by a program started without NO_AT_BRIDGE.
#
#   atspi.py dialogs                 JSON list of the shown dialogs: role, name, texts (labels
#                                    and text fields), buttons, combo boxes (their shown choice)
#   atspi.py press ROLE BUTTON       clicks the button named BUTTON in the shown dialog of ROLE
#                                    ("alert", "dialog", "file chooser"); prints true or false
#   atspi.py answer ROLE TEXT BUTTON SECONDS
#                                    waits up to SECONDS for a shown dialog of ROLE showing TEXT,
#                                    clicks its button BUTTON at once and prints the dialog as
#                                    `dialogs` describes it (null when none came)
#   atspi.py fill ROLE TEXT          puts TEXT into the first editable text field of the shown
#                                    dialog of ROLE; prints true or false
#   atspi.py menus                   JSON object: each menu of the menu bar → its item names
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DIALOG_ROLES = {"alert", "dialog", "file chooser"}
MAX_DEPTH = 30


def children(node):
    for i in range(node.get_child_count()):
        try:
            child = node.get_child_at_index(i)
        except Exception:  # the window went meanwhile
            continue
        if child is not None:
            yield child


def walk(node, depth=0):
    yield node
    if depth >= MAX_DEPTH:
        return
    # A web view's document is large and never holds a native dialog or menu.
    if node.get_role_name() in ("document web", "document frame"):
        return
    for child in children(node):
        yield from walk(child, depth + 1)


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def windows():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        for window in children(app):
            yield window


def shown_dialogs():
    return [w for w in windows() if w.get_role_name() in DIALOG_ROLES and showing(w)]


def text_of(node):
    try:
        text = node.get_text_iface()
        if text is not None:
            return text.get_text(0, text.get_character_count())
    except Exception:
        pass
    return None


def describe(dialog):
    texts, buttons, combos = [], [], []
    for node in walk(dialog):
        if not showing(node):
            continue
        role = node.get_role_name()
        if role == "label":
            texts.append(node.get_name())
        elif role == "text":
            value = text_of(node)
            if value is not None:
                texts.append(value)
        elif role in ("push button", "toggle button"):
            buttons.append(node.get_name())
        elif role == "combo box":
            combos.append(node.get_name())
    return {"role": dialog.get_role_name(), "name": dialog.get_name(), "texts": texts, "buttons": buttons,
            "combos": combos}


def press_in(dialog, name):
    for node in walk(dialog):
        if node.get_role_name() == "push button" and node.get_name() == name and showing(node):
            action = node.get_action_iface()
            for i in range(action.get_n_actions()):
                if action.get_action_name(i) == "click":
                    return action.do_action(i)
    return False


def answer(role, text, button, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for dialog in shown_dialogs():
            if dialog.get_role_name() != role:
                continue
            shown = describe(dialog)
            if text in shown["texts"] and press_in(dialog, button):
                return shown
        time.sleep(0.02)
    return None


def press(role, name):
    for dialog in shown_dialogs():
        if dialog.get_role_name() != role:
            continue
        for node in walk(dialog):
            if node.get_role_name() == "push button" and node.get_name() == name and showing(node):
                action = node.get_action_iface()
                for i in range(action.get_n_actions()):
                    if action.get_action_name(i) == "click":
                        return action.do_action(i)
    return False


def fill(role, value):
    for dialog in shown_dialogs():
        if dialog.get_role_name() != role:
            continue
        for node in walk(dialog):
            if node.get_role_name() == "text" and showing(node):
                editable = node.get_editable_text_iface()
                if editable is not None and editable.set_text_contents(value):
                    return True
    return False


def menus():
    out = {}
    for window in windows():
        for node in walk(window):
            if node.get_role_name() != "menu bar":
                continue
            for menu in children(node):
                items = []
                for item in walk(menu):
                    if item is menu:
                        continue
                    role = item.get_role_name()
                    if role in ("menu item", "check menu item", "radio menu item"):
                        items.append(item.get_name())
                    elif role == "separator":
                        items.append("—")
                out[menu.get_name()] = items
    return out


def main():
    command = sys.argv[1]
    if command == "dialogs":
        print(json.dumps([describe(d) for d in shown_dialogs()]))
    elif command == "press":
        print(json.dumps(bool(press(sys.argv[2], sys.argv[3]))))
    elif command == "answer":
        print(json.dumps(answer(sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]))))
    elif command == "fill":
        print(json.dumps(bool(fill(sys.argv[2], sys.argv[3]))))
    elif command == "menus":
        print(json.dumps(menus()))
    else:
        sys.exit(f"unknown command {command}")


main()
