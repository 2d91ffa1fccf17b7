#!/usr/bin/python3
"""CheckVersionInfo.py VERSION FILE...: fails unless each Windows file carries a version
resource of VERSION that names the file as it is shipped. Needs Debian's python3-pefile."""
import os
import sys

import pefile


def Strings(pe):
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    return {key.decode(): value.decode() for key, value in table.entries.items()}
    return {}


def Faults(path, version):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        return ["no version resource"]
    faults = []
    fixed = pe.VS_FIXEDFILEINFO[0]
    major, minor, patch = (int(part) for part in version.split("."))
    expected = ((major << 16) | minor, patch << 16)
    for field in ("FileVersion", "ProductVersion"):
        actual = (getattr(fixed, field + "MS"), getattr(fixed, field + "LS"))
        if actual != expected:
            faults.append(f"fixed {field} {actual}, not {expected}")
    strings = Strings(pe)
    name = os.path.basename(path)
    wanted = {
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": name,
        "InternalName": os.path.splitext(name)[0],
        "ProductName": "KOBRAN and DESMOL",
    }
    for key, value in wanted.items():
        if strings.get(key) != value:
            faults.append(f"{key} {strings.get(key)!r}, not {value!r}")
    for key in ("FileDescription", "LegalCopyright"):
        if not strings.get(key):
            faults.append(f"no {key}")
    if "MIT" not in strings.get("LegalCopyright", ""):
        faults.append("LegalCopyright does not name the licence")
    return faults


def Main(version, paths):
    failed = False
    for path in paths:
        faults = Faults(path, version)
        for fault in faults:
            print(f"{path}: {fault}", file=sys.stderr)
        if not faults:
            print(f"{path}: version resource {version}")
        failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(Main(sys.argv[1], sys.argv[2:]))
