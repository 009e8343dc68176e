#!/usr/bin/env python3
"""Prints the sizes of the pictures in an X window's _NET_WM_ICON, one "WxH" a line.

Usage: window_icon_sizes.py <window id>. Needs only libX11 (through ctypes)."""
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong))]
x11.XFree.argtypes = [ctypes.c_void_p]
XA_CARDINAL = 6


def main():
    window = int(sys.argv[1], 0)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    kind, form = ctypes.c_ulong(), ctypes.c_int()
    count, remaining = ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.POINTER(ctypes.c_ulong)()
    x11.XGetWindowProperty(display, window, x11.XInternAtom(display, b"_NET_WM_ICON", 0), 0,
                           1 << 22, 0, XA_CARDINAL, ctypes.byref(kind), ctypes.byref(form),
                           ctypes.byref(count), ctypes.byref(remaining), ctypes.byref(data))
    # Format 32 comes as C longs: width, height, width * height pixels, then the next picture.
    values = [data[i] & 0xFFFFFFFF for i in range(count.value)] if data else []
    if data:
        x11.XFree(data)
    at = 0
    while at + 1 < len(values):
        print(f"{values[at]}x{values[at + 1]}")
        at += 2 + values[at] * values[at + 1]


if __name__ == "__main__":
    main()
