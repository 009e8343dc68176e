#!/usr/bin/env python3
"""Checks what an installation of the program holds, as a Linux desktop expects it.

  check_install.py staged CMAKE BUILD_DIR STAGING VERSION RELEASE_DATE
      installs BUILD_DIR into the folder STAGING (DESTDIR, prefix /usr) and checks the files;
  check_install.py deb PACKAGE.deb VERSION RELEASE_DATE
      checks the Debian package's fields and the files it carries.

Prints one line per failed check and a closing summary line; exits 1 on any failure."""
import configparser
import email.utils
import gzip
import os
import re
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
DOC = "usr/share/doc/veltrane-desktop"
MANUAL = "usr/share/man/man1/veltrane-desktop.1.gz"
EXPECTED = sorted(
    ["usr/bin/veltrane-desktop",
     f"usr/share/applications/{APP_ID}.desktop",
     f"usr/share/metainfo/{APP_ID}.metainfo.xml",
     MANUAL, f"{DOC}/copyright", f"{DOC}/changelog.gz"]
    + [f"usr/share/icons/hicolor/{folder}/apps/{APP_ID}.png" for folder in ICON_FOLDERS])
# The page's texts that the package's descriptions are made of, read from the page itself.
I18N = Path(__file__).resolve().parents[2] / "src/js/i18n.js"
# The style sheet that names the page's font stacks, and the Debian package of each family that
# a stack names first.
FONT_STACKS = Path(__file__).resolve().parents[2] / "src/css/main.css"
FONT_PACKAGES = {"Inter": {"fonts-inter"},
                 "Liberation Mono": {"fonts-liberation", "fonts-liberation2"}}

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def english_text(key):
    """The English text of `key` in the page's localization script."""
    found = re.search(r"\['" + re.escape(key) + r"',\s*'([^']*)'", I18N.read_text("utf-8"))
    return found.group(1) if found else None


def first_font_families():
    """The family each font stack of the page names first."""
    stacks = re.findall(r"--font-[a-z-]+:\s*([^;]+);", FONT_STACKS.read_text("utf-8"))
    return [stack.split(",")[0].strip().strip("'\"") for stack in stacks]


def gunzipped(path):
    """The text of a gzip file, after checking that it was made as Debian's policy asks: best
    compression, no name or time stamp inside."""
    data = path.read_bytes()
    expect(data[:2] == b"\x1f\x8b", f"{path.name} is gzip-compressed")
    if data[:2] != b"\x1f\x8b":
        return ""
    flags, mtime, extra = data[3], struct.unpack("<I", data[4:8])[0], data[8]
    expect(not flags & 0x08 and mtime == 0, f"{path.name} holds no file name or time stamp")
    expect(extra == 2, f"{path.name} is compressed with gzip -9")
    return gzip.decompress(data).decode("utf-8")


def check_documents(root, version, release_date):
    """The copyright file (machine-readable format), the changelog and the manual page."""
    copyright_file = root / DOC / "copyright"
    if copyright_file.exists():
        text = copyright_file.read_text("utf-8")
        paragraphs = [p for p in text.split("\n\n") if p.strip()]
        header = dict(line.split(": ", 1) for line in paragraphs[0].splitlines() if ": " in line)
        expect(header.get("Format") ==
               "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
               f"copyright Format: {header.get('Format')}")
        expect(header.get("Upstream-Name") == "Veltrane Desktop",
               f"copyright Upstream-Name: {header.get('Upstream-Name')}")
        files = [p for p in paragraphs if p.startswith("Files: ")]
        expect(any(p.startswith("Files: *\n") and "\nCopyright: " in p and "\nLicense: " in p
                   for p in files), "copyright has a Files: * paragraph with Copyright and License")
        # Every license named by a Files paragraph has its own stand-alone License paragraph.
        named = {re.search(r"^License: (.+)$", p, re.M).group(1) for p in files
                 if re.search(r"^License: (.+)$", p, re.M)}
        standalone = {p.splitlines()[0][len("License: "):] for p in paragraphs
                      if p.startswith("License: ") and len(p.splitlines()) > 1}
        expect(named and named <= standalone, f"licenses {named} have their texts {standalone}")
    changelog = root / DOC / "changelog.gz"
    if changelog.exists():
        text = gunzipped(changelog)
        first = text.splitlines()[0] if text else ""
        expect(re.fullmatch(r"veltrane-desktop \(" + re.escape(version) +
                            r"\) [a-z-]+; urgency=[a-z]+", first),
               f"changelog names this version first: {first!r}")
        trailer = re.search(r"^ -- .+ <[^>]+>  (\w{3}, \d{1,2} \w{3} \d{4} [\d:]{8} [+-]\d{4})$",
                            text, re.M)
        expect(trailer is not None, f"changelog has a signed-off line:\n{text}")
        if trailer and release_date:
            stamp = email.utils.parsedate_to_datetime(trailer.group(1))
            expect(stamp.date().isoformat() == release_date and
                   email.utils.format_datetime(stamp)[:3] == trailer.group(1)[:3],
                   f"changelog date {trailer.group(1)} is the release date {release_date}")
    manual = root / MANUAL
    if manual.exists():
        text = gunzipped(manual)
        expect(re.search(r'^\.TH VELTRANE\\-DESKTOP 1 "' + re.escape(release_date or "") +
                         r'" "Veltrane Desktop ' + re.escape(version) + '"', text, re.M),
               "the manual page's title names the release date and the version")
        expect(".SH NAME\nveltrane\\-desktop \\- " + english_text("purpose.title") in text,
               "the manual page names the program and its summary")


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


def pixels_of(folder):
    side = int(folder.split("x")[0])
    return side * 2 if folder.endswith("@2") else side


def check_tree(root, version, release_date):
    """Checks the installed files below `root` (the folder that holds usr/)."""
    found = sorted(str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir())
    expect(found == EXPECTED, f"installed files:\n  {found}\nexpected:\n  {EXPECTED}")
    check_documents(root, version, release_date)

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
        # An X11 desktop matches the window to the entry by the class GTK gives it: the
        # application identifier, as the window's Wayland app_id is.
        expect(fields.get("StartupWMClass") == APP_ID,
               f"desktop entry StartupWMClass: {fields.get('StartupWMClass')}")

    metainfo = root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
    if metainfo.exists():
        component = ElementTree.parse(metainfo).getroot()
        expect(component.findtext("id") == APP_ID, "metainfo id is the application identifier")
        expect(component.findtext("launchable") == f"{APP_ID}.desktop",
               "metainfo launches the desktop entry")
        releases = [(r.get("version"), r.get("date")) for r in component.iter("release")]
        expect(releases[:1] == [(version, release_date)],
               f"metainfo's latest release {releases[:1]} is {version} of {release_date}")
        homepage = [u.text for u in component.iter("url") if u.get("type") == "homepage"]
        expect(len(homepage) == 1 and homepage[0].startswith("https://"),
               f"metainfo has one https homepage: {homepage}")


def staged(cmake, build_dir, staging, version, release_date):
    staging = Path(staging)
    shutil.rmtree(staging, ignore_errors=True)
    done = subprocess.run([cmake, "--install", build_dir, "--prefix", "/usr"],
                          env={**os.environ, "DESTDIR": str(staging)}, capture_output=True,
                          text=True)
    expect(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
    if done.returncode == 0:
        check_tree(staging, version, release_date)


def deb(package, version, release_date):
    def field(name):
        return subprocess.run(["dpkg-deb", "--field", package, name], check=True,
                              capture_output=True, text=True).stdout.strip()

    expect(field("Package") == "veltrane-desktop", f"package name {field('Package')}")
    expect(field("Version") == version, f"package version {field('Version')}")
    depends = [d.strip().split(" ")[0] for d in field("Depends").split(",")]
    for library in ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libbrotli1", "libc6"]:
        expect(any(d == library or d.startswith(library + "t64") for d in depends),
               f"package depends on {library}: {depends}")
    # The summary and the extended description are the page's texts; the description's lines
    # are wrapped for a terminal, its paragraphs apart.
    summary, *extended = field("Description").split("\n")
    expect(summary == english_text("purpose.title"), f"package summary {summary!r}")
    expect(extended and all(line.startswith(" ") and 2 <= len(line) <= 80 for line in extended),
           f"extended description lines of 80 columns at most:\n{extended}")
    paragraphs = " ".join(line.strip() for line in extended).split(" . ")
    expect(paragraphs == [english_text("purpose.introduction"), english_text("purpose.context")],
           f"extended description paragraphs {paragraphs}")
    expect(field("Homepage").startswith("https://"), f"package homepage {field('Homepage')}")
    # A user gets the page in its own fonts: the package recommends the font that each stack
    # names first.
    recommends = [{a.strip().split(" ")[0] for a in r.split("|")}
                  for r in field("Recommends").split(",") if r.strip()]
    families = first_font_families()
    expect(len(families) >= 2, f"font stacks in {FONT_STACKS}: {families}")
    for family in families:
        expect(any(alternatives <= FONT_PACKAGES.get(family, set()) for alternatives in recommends),
               f"package recommends the Debian package of {family!r}: {recommends}")
    unpacked = Path(package).with_suffix(".contents")
    shutil.rmtree(unpacked, ignore_errors=True)
    subprocess.run(["dpkg-deb", "--extract", package, str(unpacked)], check=True)
    check_tree(unpacked, version, release_date)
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
