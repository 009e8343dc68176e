#!/usr/bin/env python3
"""Checks what an installation of the program holds, as a Linux desktop expects it.

  check_install.py staged CMAKE BUILD_DIR STAGING VERSION
      installs BUILD_DIR into the folder STAGING (DESTDIR, prefix /usr) and checks the files;
  check_install.py deb PACKAGE.deb VERSION
      checks the Debian package's fields and the files it carries.

Prints one line per failed check and a closing summary line; exits 1 on any failure."""
import configparser
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

APP_ID = "com.holvenworks.veltrane"
ICON_FOLDERS = ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "128x128@2", "256x256"]
# The PNG entries of the packaging icon list and the theme folders they are installed in.
PACKAGING_ICONS = {"32x32.png": "32x32", "128x128.png": "128x128", "128x128@2x.png": "128x128@2"}
EXPECTED = sorted(
    ["usr/bin/veltrane-desktop",
     f"usr/share/applications/{APP_ID}.desktop",
     f"usr/share/metainfo/{APP_ID}.metainfo.xml"]
    + [f"usr/share/icons/hicolor/{folder}/apps/{APP_ID}.png" for folder in ICON_FOLDERS])

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


def pixels_of(folder):
    side = int(folder.split("x")[0])
    return side * 2 if folder.endswith("@2") else side


def check_tree(root, version):
    """Checks the installed files below `root` (the folder that holds usr/)."""
    found = sorted(str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir())
    expect(found == EXPECTED, f"installed files:\n  {found}\nexpected:\n  {EXPECTED}")

    program = root / "usr/bin/veltrane-desktop"
    if program.exists():
        expect(os.access(program, os.X_OK), "the program is executable")
        expect(program.read_bytes()[:4] == b"\x7fELF", "the program is an ELF executable")

    for folder in ICON_FOLDERS:
        icon = root / f"usr/share/icons/hicolor/{folder}/apps/{APP_ID}.png"
        if icon.exists():
            side = pixels_of(folder)
            expect(png_size(icon.read_bytes()) == (side, side),
                   f"{icon.relative_to(root)} is a {side}x{side} PNG picture")
    for picture, folder in PACKAGING_ICONS.items():
        expect(f"usr/share/icons/hicolor/{folder}/apps/{APP_ID}.png" in found,
               f"packaging icon {picture} installed in hicolor/{folder}")

    entry = root / f"usr/share/applications/{APP_ID}.desktop"
    if entry.exists():
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        fields = dict(parser["Desktop Entry"]) if parser.has_section("Desktop Entry") else {}
        expect(fields.get("Name") == "Veltrane Desktop", f"desktop entry Name: {fields.get('Name')}")
        expect(fields.get("Exec") == "veltrane-desktop", f"desktop entry Exec: {fields.get('Exec')}")
        expect(fields.get("Icon") == APP_ID, f"desktop entry Icon: {fields.get('Icon')}")
        expect(bool(fields.get("Comment")), "desktop entry has a Comment")
        # An X11 desktop matches the window to the entry by the class GTK gives it.
        expect(fields.get("StartupWMClass") == "veltrane-desktop",
               f"desktop entry StartupWMClass: {fields.get('StartupWMClass')}")

    metainfo = root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
    if metainfo.exists():
        component = ElementTree.parse(metainfo).getroot()
        expect(component.findtext("id") == APP_ID, "metainfo id is the application identifier")
        expect(component.findtext("launchable") == f"{APP_ID}.desktop",
               "metainfo launches the desktop entry")
        releases = [r.get("version") for r in component.iter("release")]
        expect(releases[:1] == [version], f"metainfo's latest release {releases[:1]} is {version}")


def staged(cmake, build_dir, staging, version):
    staging = Path(staging)
    shutil.rmtree(staging, ignore_errors=True)
    done = subprocess.run([cmake, "--install", build_dir, "--prefix", "/usr"],
                          env={**os.environ, "DESTDIR": str(staging)}, capture_output=True,
                          text=True)
    expect(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
    if done.returncode == 0:
        check_tree(staging, version)


def deb(package, version):
    def field(name):
        return subprocess.run(["dpkg-deb", "--field", package, name], check=True,
                              capture_output=True, text=True).stdout.strip()

    expect(field("Package") == "veltrane-desktop", f"package name {field('Package')}")
    expect(field("Version") == version, f"package version {field('Version')}")
    depends = [d.strip().split(" ")[0] for d in field("Depends").split(",")]
    for library in ["libgtk-4-1", "libwebkitgtk-6.0-4", "libbrotli1", "libc6"]:
        expect(library in depends, f"package depends on {library}: {depends}")
    unpacked = Path(package).with_suffix(".contents")
    shutil.rmtree(unpacked, ignore_errors=True)
    subprocess.run(["dpkg-deb", "--extract", package, str(unpacked)], check=True)
    check_tree(unpacked, version)
    listing = subprocess.run(["dpkg-deb", "--contents", package], check=True,
                             capture_output=True, text=True).stdout
    owners = {line.split()[1] for line in listing.splitlines() if line.strip()}
    expect(owners == {"root/root"}, f"every file belongs to root: {owners}")
    shutil.rmtree(unpacked, ignore_errors=True)


if __name__ == "__main__":
    mode, arguments = sys.argv[1], sys.argv[2:]
    {"staged": staged, "deb": deb}[mode](*arguments)
    for failure in failures:
        print("FAILED:", failure)
    print("installation as expected" if not failures else f"{len(failures)} checks failed")
    sys.exit(1 if failures else 0)
