#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer it may not stand on,
or a library's CMakeLists.txt links a library of such a layer.

The layers, lowest first: security and inflate side by side; codec; cli; the
programs reader/, writer/ and gui/ side by side. A layer may use itself and the
layers below it; siblings never use one another.
"""
import argparse
import os
import re
import sys
import tempfile

ALLOWED = {
    "security": {"security"},
    "inflate": {"inflate"},
    "codec": {"codec", "inflate", "security"},
    "cli": {"cli", "codec", "inflate", "security"},
    "reader": {"reader", "cli", "codec", "inflate", "security"},
    "writer": {"writer", "cli", "codec", "inflate", "security"},
    "gui": {"gui", "cli", "codec", "inflate", "security"},
}

LIBRARY_LAYERS = {
    "tesmera_common": "security",
    "tesmera_digest": "security",
    "tesmera_kdf": "security",
    "tesmera_cipher": "security",
    "tesmera_security": "security",
    "tesmera_inflate": "inflate",
    "tesmera_codec": "codec",
    "tesmera_cli": "cli",
    "tesmera_reader": "reader",
    "tesmera_writer": "writer",
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.DOTALL)


def library_layer(name):
    if name in LIBRARY_LAYERS:
        return LIBRARY_LAYERS[name]
    if name.startswith("tesmera_gui"):
        return "gui"
    return None


def check_file(root, layer, path, problems):
    with open(path, encoding="utf-8", errors="replace") as source:
        text = source.read()
    relative = os.path.relpath(path, root)
    if os.path.basename(path) == "CMakeLists.txt":
        for arguments in LINK.findall(text):
            for word in arguments.split():
                used = library_layer(word)
                if used is not None and used not in ALLOWED[layer]:
                    problems.append(f"{relative}: {layer} links {word} ({used})")
        return
    for included in INCLUDE.findall(text):
        if "/" not in included:
            continue  # a file beside this one
        used = included.split("/", 1)[0]
        if used in ALLOWED and used not in ALLOWED[layer]:
            problems.append(f"{relative}: {layer} includes \"{included}\"")


def check_tree(root):
    problems = []
    for layer in ALLOWED:
        top = os.path.join(root, layer)
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES) or name == "CMakeLists.txt":
                    check_file(root, layer, os.path.join(folder, name), problems)
    return problems


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def self_test():
    """The checker on small trees: it must pass a clean one and name each
    wrong-way include and link of a damaged one."""
    with tempfile.TemporaryDirectory() as root:
        write(root, "security/digest/sha.h", '#include "security/common/byte_order.h"\n')
        write(root, "inflate/adler.h", '#include "inflate/engine.h"\n')
        write(root, "inflate/CMakeLists.txt", "target_link_libraries(tesmera_inflate PUBLIC ZLIB::ZLIB)\n")
        write(root, "codec/a.cpp",
              '#include "security/digest/sha.h"\n#include "inflate/adler.h"\n#include "a.h"\n')
        write(root, "cli/b.cpp", '#include "codec/a.h"\n#include "cli/version.h"\n')
        write(root, "reader/c.cpp", '#include "cli/b.h"\n#include "codec/a.h"\n')
        write(root, "writer/d.cpp", '#include "cli/b.h"\n')
        write(root, "writer/CMakeLists.txt",
              "target_link_libraries(tesmera_writer PUBLIC tesmera_cli tesmera_codec ZLIB::ZLIB)\n")
        clean = check_tree(root)
        if clean:
            print("self-test: a clean tree was refused:", *clean, sep="\n  ")
            return 1
        write(root, "security/kdf/k.cpp", '#include "codec/preamble.h"\n')
        write(root, "codec/e.cpp", '#  include "cli/option_rule.h"\n')
        write(root, "cli/f.h", '#include "reader/credentials.h"\n')
        write(root, "writer/g.cpp", '#include "reader/passphrase.h"\n')
        write(root, "reader/h.cpp", '#include "writer/run_writer.h"\n')
        write(root, "gui/i.cpp", '#include "reader/message_catalogue.h"\n')
        write(root, "inflate/j.cpp", '#include "codec/decode_error.h"\n')
        write(root, "security/digest/l.cpp", '#include "inflate/adler32.h"\n')
        write(root, "inflate/CMakeLists.txt",
              "target_link_libraries(tesmera_inflate PUBLIC tesmera_digest)\n")
        write(root, "writer/CMakeLists.txt",
              "target_link_libraries(tesmera_writer PUBLIC\n  tesmera_reader tesmera_codec)\n")
        found = check_tree(root)
        expected = ["security/kdf/k.cpp", "codec/e.cpp", "cli/f.h", "writer/g.cpp",
                    "reader/h.cpp", "gui/i.cpp", "writer/CMakeLists.txt", "inflate/j.cpp",
                    "security/digest/l.cpp", "inflate/CMakeLists.txt"]
        missed = [name for name in expected if not any(p.startswith(name + ":") for p in found)]
        if missed or len(found) != len(expected):
            print("self-test: expected one problem in each of", expected)
            print("found:", *found, sep="\n  ")
            return 1
    print(f"self-test: {len(expected)} wrong-way uses found, a clean tree passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", help="the project's source tree")
    parser.add_argument("--self-test", action="store_true")
    arguments = parser.parse_args()
    if arguments.self_test:
        return self_test()
    problems = check_tree(arguments.root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) or link(s) against the layering")
        return 1
    print("layering: every include and link points down or stays in its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
