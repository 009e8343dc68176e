#!/usr/bin/python3
"""What a screen reader hears from the program, read over the accessibility bus with pyatspi.

Runs in the program's session (its D-Bus session bus and display). Prints one JSON object a line
on standard output:

- {"ready": true} once it listens;
- {"event": ...} for every event of the kinds a screen reader speaks from: focus, state
  changes, children added to or removed from an object, text inserted or removed, and
  announcements; each names its object (role, name, states) and the object's live setting;
- the answer to each command read from standard input, one JSON object a line:
  {"command": "tree", "window": "<title>"} gives {"tree": node} for the application's frame of
  that title, where a node is {"role", "name", "states", "text", "attributes", "children"}
  (text only where the object's own text differs from its children's), or {"tree": null};
  {"command": "focused"} gives {"focused": node without children} for the object that holds the
  focus, or null;
  {"command": "quit"} ends the reader.
"""

import json
import sys

import pyatspi
from gi.repository import GLib

kEvents = [
    'focus:',
    'object:state-changed:focused',
    'object:state-changed:expanded',
    'object:state-changed:checked',
    'object:state-changed:pressed',
    'object:state-changed:busy',
    'object:children-changed',
    'object:text-changed',
    'object:announcement',
]

kMaxDepth = 60


def say(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=False) + '\n')
    sys.stdout.flush()


def attributes_of(accessible):
    try:
        pairs = accessible.getAttributes() or []
    except Exception:
        return {}
    found = {}
    for pair in pairs:
        key, _, value = pair.partition(':')
        found[key] = value
    return found


def states_of(accessible):
    try:
        state_set = accessible.getState()
        return sorted(pyatspi.stateToString(s) for s in state_set.getStates())
    except Exception:
        return []


def text_of(accessible):
    try:
        text = accessible.queryText()
    except Exception:
        return None
    try:
        return text.getText(0, -1)
    except Exception:
        return None


# Roles that at-spi2-core 2.54 and later (Debian 13) name otherwise than before: the push button
# is "button" there. The role itself is the same; it is named as before, so that the same object
# reads alike with every version.
kRenamedRoles = {int(pyatspi.ROLE_PUSH_BUTTON): 'push button'}


def role_of(accessible):
    """The name of the object's role."""
    return kRenamedRoles.get(int(accessible.getRole())) or accessible.getRoleName()


def describe(accessible, depth=None):
    """The node of `accessible`; with `depth`, its children down to that depth."""
    if accessible is None:
        return None
    try:
        node = {
            'role': role_of(accessible),
            'name': accessible.name or '',
            'states': states_of(accessible),
        }
    except Exception as error:  # the object went away while it was read
        return {'role': 'gone', 'name': str(error), 'states': []}
    text = text_of(accessible)
    if text is not None:
        node['text'] = text.replace('\ufffc', '').strip()
    attributes = attributes_of(accessible)
    wanted = {k: v for k, v in attributes.items() if k in ('tag', 'live', 'container-live', 'id',
                                                           'xml-roles', 'level')}
    if wanted:
        node['attributes'] = wanted
    if depth is not None and depth < kMaxDepth:
        children = []
        try:
            count = accessible.childCount
        except Exception:
            count = 0
        for index in range(count):
            try:
                child = accessible.getChildAtIndex(index)
            except Exception:
                child = None
            if child is not None:
                children.append(describe(child, depth + 1))
        node['children'] = children
    return node


def frames_titled(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is None:
            continue
        for index in range(application.childCount):
            child = application.getChildAtIndex(index)
            if child is not None and child.name == title:
                yield application, child


def focused_object():
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is None:
            continue
        found = find_focused(application, 0)
        if found is not None:
            return found
    return None


def find_focused(accessible, depth):
    if depth > kMaxDepth:
        return None
    try:
        state_set = accessible.getState()
        if state_set.contains(pyatspi.STATE_FOCUSED):
            return accessible
        if depth > 0 and not state_set.contains(pyatspi.STATE_SHOWING) and depth > 2:
            return None
        count = accessible.childCount
    except Exception:
        return None
    for index in range(count):
        try:
            child = accessible.getChildAtIndex(index)
        except Exception:
            continue
        if child is None:
            continue
        found = find_focused(child, depth + 1)
        if found is not None:
            return found
    return None


def on_event(event):
    record = {
        'event': event.type,
        'detail1': event.detail1,
        'detail2': event.detail2,
        'source': describe(event.source),
    }
    data = event.any_data
    if isinstance(data, str):
        record['data'] = data
    elif data is not None and hasattr(data, 'getRoleName'):
        record['data'] = describe(data)
    try:
        record['application'] = event.source.getApplication().name
    except Exception:
        pass
    say(record)


def on_command(channel, condition):
    line = channel.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    try:
        command = json.loads(line)
    except ValueError:
        say({'error': f'not a command: {line.strip()}'})
        return True
    kind = command.get('command')
    if kind == 'tree':
        frames = list(frames_titled(command.get('window', '')))
        say({'tree': describe(frames[0][1], 0) if frames else None,
             'application': frames[0][0].name if frames else None})
    elif kind == 'focused':
        say({'focused': describe(focused_object())})
    elif kind == 'quit':
        pyatspi.Registry.stop()
        return False
    else:
        say({'error': f'unknown command: {kind}'})
    return True


def main():
    for kind in kEvents:
        pyatspi.Registry.registerEventListener(on_event, kind)
    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      on_command)
    GLib.idle_add(lambda: say({'ready': True}) and False)
    pyatspi.Registry.start()


if __name__ == '__main__':
    main()
