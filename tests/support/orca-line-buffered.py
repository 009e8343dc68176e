#!/usr/bin/python3
"""Starts Debian's Orca (/usr/bin/orca) unchanged, with its arguments, except that the debug file
it opens is line-buffered: Orca writes that file through a full buffer that it never flushes, so a
test reading the log while Orca runs would miss the last few kilobytes, the latest utterances
among them."""

import builtins
import runpy
import sys

_open = builtins.open


def _line_buffered_for_writing(file, mode='r', *args, **kwargs):
    if mode == 'w' and not args and 'buffering' not in kwargs:
        return _open(file, mode, 1, **kwargs)
    return _open(file, mode, *args, **kwargs)


builtins.open = _line_buffered_for_writing
sys.argv = ['/usr/bin/orca'] + sys.argv[1:]
runpy.run_path('/usr/bin/orca', run_name='__main__')
