#!/usr/bin/env python3
"""Compiles the resource script with windres and checks what the executable would carry:
the version block, the icon group and the manifest. RC is the script the build generated with
the project's VERSION. Usage: check_resources.py WINDRES RC ICONS OUT VERSION"""
import re
import subprocess
import sys
from pathlib import Path

windres, rc, icons, out, version = sys.argv[1:6]
numbers = ", ".join(version.split(".") + ["0"])
rc = Path(rc)
res = Path(out) / "veltrane.res"
res.parent.mkdir(parents=True, exist_ok=True)
subprocess.run([windres, "--preprocessor=cpp", "--preprocessor-arg=-P", "-I", str(rc.parent),
                "-I", icons, "-i", str(rc), "-O", "res", "-o", str(res)], check=True)
text = subprocess.run([windres, "-i", str(res), "-O", "rc"], check=True, capture_output=True,
                      text=True).stdout
binary = res.read_bytes()
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


strings = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', text))
expect(strings == {"CompanyName": "holvenworks", "FileDescription": "Veltrane Desktop",
                   "FileVersion": version, "ProductName": "Veltrane Desktop",
                   "ProductVersion": version}, f"version strings: {strings}")
expect(re.search(r'BLOCK "000004B0"', text, re.I), "string table language neutral, Unicode")
expect(re.search(r'VALUE "Translation", 0x0, 1200\b', text), "translation 0x0000 0x04B0")
expect(re.search(rf"^\s*FILEVERSION {numbers}\s*$", text, re.M), f"file version {version}.0")
expect(re.search(rf"^\s*PRODUCTVERSION {numbers}\s*$", text, re.M), f"product version {version}.0")

group = re.search(r"32512 14 /\* RT_GROUP_ICON \*/.*?BEGIN(.*?)END", text, re.S)
expect(group, "icon group 32512")
if group:
    sizes = [int(octal, 8) or 256 for octal in
             re.findall(r'"\\(\d{3})\\\d{3}\\000\\000", 1, 32,', group.group(1))]
    expect(sizes == [32, 16, 24, 48, 64, 256], f"icon sizes in order: {sizes}")
expect(binary.count(b"\x89PNG\r\n\x1a\n") == 6, "six PNG pictures")

expect(re.search(r"1 24 /\* RT_MANIFEST \*/", text), "manifest resource 1")
expect('name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""' in text,
       "common controls 6.0.0.0 in the manifest")
expect(f'name=""com.holvenworks.veltrane"" version=""{version}.0""' in text,
       f"the program's own identity {version}.0 in the manifest")

for failure in failures:
    print("FAILED:", failure)
print(f"{'resources as expected' if not failures else str(len(failures)) + ' checks failed'}")
sys.exit(1 if failures else 0)
