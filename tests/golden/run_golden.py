#!/usr/bin/env python3
"""Runs the built reader over every case of the reference documents' manifest.

Each case runs in a fresh temporary working directory holding an empty output
folder, with no controlling terminal, and must produce exactly the exit status,
standard output and files the manifest states, and write nothing else. Cases
run in parallel so the whole run lasts about as long as the slowest case (the
failure wait of a few seconds). Exit status: 0 all passed, 1 a case failed or
the folder holds no manifest.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import time

CASE_TIMEOUT_SECONDS = 60


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def tree(root):
    """Every entry under root as a relative path, with a kind marker."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                found[relative] = "link"
            elif os.path.isdir(path):
                found[relative] = "dir"
            elif os.path.isfile(path):
                found[relative] = "file"
            else:
                found[relative] = "other"
    return found


def snapshot(folder):
    """Names, sizes and digests of the reference folder, to see it is left unchanged."""
    return {name: (os.path.getsize(os.path.join(folder, name)), sha256_of(os.path.join(folder, name)))
            for name in sorted(os.listdir(folder)) if os.path.isfile(os.path.join(folder, name))}


def substitute(argument, document, out_dir):
    if document is not None:
        argument = argument.replace("{DOC}", document)
    return argument.replace("{OUT}", out_dir)


def check_files(case, cwd, out_dir, problems):
    expected = case.get("files", {})
    where = case.get("files_in", "OUT")
    if where not in ("OUT", "CWD"):
        problems.append("unknown files_in %r" % where)
        return
    target = out_dir if where == "OUT" else cwd
    allowed = {name: "file" for name in expected}
    if where == "CWD":
        allowed[os.path.basename(out_dir)] = "dir"
    else:
        # Nothing may appear beside the output folder in the working directory.
        outside = tree(cwd)
        outside.pop(os.path.basename(out_dir), None)
        extra = sorted(name for name in outside if not name.startswith(os.path.basename(out_dir) + os.sep))
        if extra:
            problems.append("written outside the output folder: %s" % ", ".join(extra))
    present = tree(target)
    for name, kind in sorted(present.items()):
        if where == "CWD" and name.startswith(os.path.basename(out_dir) + os.sep):
            problems.append("unexpected entry in the output folder: %s" % name)
            continue
        if allowed.get(name) != kind:
            problems.append("unexpected %s: %s" % (kind, name))
    for name, want in sorted(expected.items()):
        path = os.path.join(target, name)
        if present.get(name) != "file":
            problems.append("missing file: %s" % name)
            continue
        size = os.path.getsize(path)
        if size != want["size"]:
            problems.append("%s: size %d, expected %d" % (name, size, want["size"]))
        elif sha256_of(path) != want["sha256"]:
            problems.append("%s: sha256 differs" % name)


def check_stdout(case, stdout, problems):
    text = stdout.decode("utf-8", errors="replace")
    if "stdout" in case and case["stdout"] is not None:
        if text != case["stdout"]:
            problems.append("stdout differs:\n--- expected\n%s\n--- got\n%s" % (case["stdout"], text))
    elif case.get("stdout_regex") is not None:
        if re.fullmatch(case["stdout_regex"], text, re.DOTALL) is None:
            problems.append("stdout does not match %r:\n%s" % (case["stdout_regex"], text))
    elif case.get("stdout_prefix") is not None:
        if not text.startswith(case["stdout_prefix"]):
            problems.append("stdout does not begin with %r:\n%s" % (case["stdout_prefix"], text))


def run_case(case, reader, golden):
    problems = []
    with tempfile.TemporaryDirectory(prefix="golden-") as cwd:
        out_dir = os.path.join(cwd, "out")
        os.mkdir(out_dir)
        document = None
        if case.get("document") is not None:
            document = os.path.join(golden, case["document"])
        argv = [reader] + [substitute(a, document, out_dir) for a in case["argv"]]
        stdin_text = case.get("stdin")
        stdin = subprocess.DEVNULL if stdin_text is None else subprocess.PIPE
        started = time.monotonic()
        try:
            completed = subprocess.run(
                argv, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                input=None if stdin_text is None else stdin_text.encode("utf-8"),
                start_new_session=True, timeout=CASE_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return case["name"], ["timed out after %d s" % CASE_TIMEOUT_SECONDS]
        elapsed = time.monotonic() - started
        status = completed.returncode
        if status < 0:
            problems.append("killed by signal %d" % -status)
        elif status != case["exit"]:
            problems.append("exit status %d, expected %d" % (status, case["exit"]))
        check_stdout(case, completed.stdout, problems)
        check_files(case, cwd, out_dir, problems)
        minimum = case.get("min_seconds")
        if minimum is not None and elapsed < minimum:
            problems.append("took %.2f s, at least %.2f s expected" % (elapsed, minimum))
        if problems and completed.stderr:
            problems.append("stderr:\n%s" % completed.stderr.decode("utf-8", errors="replace"))
    return case["name"], problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--reader", required=True, help="the built tesmera-readerc")
    parser.add_argument("--golden", required=True, help="folder with manifest.json")
    parser.add_argument("--jobs", type=int, default=0, help="parallel cases (0: all at once)")
    args = parser.parse_args()

    manifest_path = os.path.join(args.golden, "manifest.json")
    if not os.path.isfile(manifest_path):
        print("no manifest.json at %s" % args.golden)
        return 1
    with open(manifest_path, encoding="utf-8") as f:
        manifest = json.load(f)
    cases = manifest["cases"]
    golden = os.path.abspath(args.golden)
    reader = os.path.abspath(args.reader)
    before = snapshot(golden)

    workers = args.jobs if args.jobs > 0 else max(1, len(cases))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(lambda case: run_case(case, reader, golden), cases))

    failed = 0
    for name, problems in results:
        if problems:
            failed += 1
            print("FAIL %s" % name)
            for problem in problems:
                print("    " + problem.replace("\n", "\n    "))
        else:
            print("ok   %s" % name)
    if snapshot(golden) != before:
        failed += 1
        print("FAIL the reference folder changed during the run")
    print("%d of %d cases passed" % (len(cases) - min(failed, len(cases)), len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
