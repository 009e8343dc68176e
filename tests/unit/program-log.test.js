'use strict';
// The desktop driver's watch on the program's standard error: which lines count as a fault.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loggedFaults } = require('../support/program.js');

test('warnings and criticals in GLib\'s format are faults, less the named harmless ones', () => {
  const cases = [
    ["(veltrane-desktop:71): Gtk-CRITICAL **: 11:07:03.699: gtk_window_destroy: assertion 'GTK_IS_WINDOW (window)' failed", true],
    ["(veltrane-desktop:71): GLib-GObject-WARNING **: 11:07:03.699: invalid unclassed pointer in cast to 'GtkWindow'", true],
    ['(veltrane-desktop:71): GLib-GIO-CRITICAL **: 11:07:03.699: g_file_new_for_path: assertion failed', true],
    ['** (veltrane-desktop:71): CRITICAL **: 11:07:03.699: a message of no domain', true],
    ['** (process:2): WARNING **: 10:56:32.034: Something else went wrong', true],
    ["** (process:2): WARNING **: 10:56:32.034: Can't connect to a11y bus: Could not connect: No such file or directory", false],
    ['(veltrane-desktop:71): Gtk-Message: 11:07:03.699: a message is no fault', false],
    ["thread 'main' failed at src/shell/desktop_shell.cpp:12:3:", false],
    ['the page said: WARNING ** is only text here', false],
    ['', false],
  ];
  for (const [line, fault] of cases) {
    assert.deepEqual(loggedFaults(`before\n${line}\nafter`), fault ? [line] : [], line);
  }
});
