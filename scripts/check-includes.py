#!/usr/bin/env python3
"""Keeps the stack of libraries honest.

Every header is named from the repository root, so the compiler would let any
file include any header; this check does not. A file may include only headers
of the libraries in its own library's link closure (a header belongs to the
library of its folder), and the subsystem libraries include no curl, gumbo,
httplib, GTK or WebKit header.

Usage: check-includes.py SOURCE_DIR LAYER_MAP
LAYER_MAP is written by the build (tests/CMakeLists.txt): one library a line,
"name<TAB>folder<TAB>links<TAB>sources" with ";"-separated lists.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
# The toolkits and network libraries only the hosts and platform/linux use.
FOREIGN = re.compile(r'^(curl/|gumbo|httplib|gtk/|gdk/|gdk-pixbuf|glib|gio/|gobject/|webkit|jsc/|JavaScriptCore/|libsoup|canberra|json-glib)',
                     re.IGNORECASE)
# Folders whose libraries may use the libraries above.
HOST_FOLDERS = ("hosts/", "platform/linux")


def read_map(path):
    libraries = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            name, folder, links, sources = (line.rstrip("\n").split("\t") + ["", "", ""])[:4]
            libraries[name] = {
                "folder": folder,
                "links": [link for link in links.split(";") if link],
                "sources": {os.path.normpath(os.path.join(folder, source)) for source in sources.split(";") if source},
            }
    return libraries


def closure(name, libraries):
    seen, pending = set(), [name]
    while pending:
        current = pending.pop()
        if current in seen or current not in libraries:
            continue
        seen.add(current)
        pending.extend(libraries[current]["links"])
    return seen


def files_of(folder, root):
    path = os.path.join(root, folder)
    return sorted(os.path.join(folder, entry) for entry in os.listdir(path)
                  if entry.endswith((".cpp", ".h")) and os.path.isfile(os.path.join(path, entry)))


def owners(file, folder_libraries, libraries):
    """The libraries a file is part of: those that compile it, or for a
    header every library of its folder."""
    candidates = folder_libraries[os.path.dirname(file)]
    compiling = [name for name in candidates if file in libraries[name]["sources"]]
    if compiling or file.endswith(".h"):
        return compiling or candidates
    return []


def check_file(file, names, root, libraries, folder_libraries, allowed):
    faults, count = [], 0
    with open(os.path.join(root, file), encoding="utf-8") as source:
        text = source.read()
    foreign_banned = not file.startswith(HOST_FOLDERS)
    for match in INCLUDE.finditer(text):
        delimiter, header = match.groups()
        line = text.count("\n", 0, match.start()) + 1
        where = f"{file}:{line}: "
        if foreign_banned and FOREIGN.match(header):
            faults.append(where + f"includes <{header}>, which only the hosts may use")
            continue
        if delimiter == "<":
            continue
        count += 1
        header_libraries = folder_libraries.get(os.path.dirname(header))
        if not header_libraries:
            faults.append(where + f'includes "{header}", which is no library\'s header')
            continue
        # A source file must be fine for each library compiling it; a header
        # in a folder of several libraries for one of them.
        reaching = [name for name in names if allowed[name] & set(header_libraries)]
        if len(reaching) < (1 if file.endswith(".h") else len(names)):
            faults.append(where + f'includes "{header}" ({", ".join(header_libraries)}), '
                          f"which {' and '.join(sorted(set(names) - set(reaching)))} does not link")
    return faults, count


def main():
    if len(sys.argv) != 3:
        print("usage: check-includes.py SOURCE_DIR LAYER_MAP", file=sys.stderr)
        return 2
    root, map_path = sys.argv[1], sys.argv[2]
    libraries = read_map(map_path)
    folder_libraries = {}
    for name, library in sorted(libraries.items()):
        folder_libraries.setdefault(library["folder"], []).append(name)
    allowed = {name: closure(name, libraries) for name in libraries}

    faults, files, includes = [], 0, 0
    for folder in sorted(folder_libraries):
        for file in files_of(folder, root):
            names = owners(file, folder_libraries, libraries)
            if not names:
                faults.append(f"{file}: compiled by no library of its folder")
                continue
            file_faults, count = check_file(file, names, root, libraries, folder_libraries, allowed)
            faults.extend(file_faults)
            files += 1
            includes += count
        for name in folder_libraries[folder]:
            below = sorted(allowed[name] - {name})
            print(f"{folder}/ ({name}) may include: {', '.join(sorted(libraries[n]['folder'] + '/' for n in below)) or 'nothing of ours'}")

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) outside the link closure or of a foreign library")
        return 1
    print(f"{files} files, {includes} includes of our headers: each within its library's link closure; "
          "no subsystem includes curl, gumbo, httplib, GTK or WebKit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
