#!/usr/bin/env python3
"""--help of ravelmark-list beside its manual page: the same options, each with the same short
form and the same value name, and the same forms; the page also passes groff's warnings.

Usage: check_help_manual.py <ravelmark-list> <manual page source>"""
import re
import subprocess
import sys

program, page = sys.argv[1], sys.argv[2]
help_text = subprocess.run([program, "--help"], check=True, capture_output=True,
                           text=True).stdout
source = open(page, encoding="utf-8").read()

OPTION = re.compile(r"^\s*(?:(-[A-Za-z]), )?(--[a-z-]+)(?:=([A-Z]+))?(?:\s|$)")


def help_options(text):
    return {m.groups() for line in text.splitlines() if (m := OPTION.match(line))}


def plain(troff_line):
    """A troff line as text: font changes dropped, escaped hyphens as hyphens."""
    line = re.sub(r"\\f[BIRP]", "", troff_line)
    return line.replace("\\-", "-")


def section(name):
    match = re.search(r"^\.SH " + name + r"\n(.*?)(?=^\.SH |\Z)", source, re.S | re.M)
    if not match:
        sys.exit(f"FAIL: the manual page has no {name} section")
    return match.group(1).splitlines()


def tagged(lines):
    """The tag line after each .TP."""
    return [plain(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line == ".TP"]


page_options = {m.groups() for tag in tagged(section("OPTIONS")) if (m := OPTION.match(tag))}
ok = True
if help_options(help_text) != page_options:
    print("FAIL: --help lists", sorted(help_options(help_text), key=str),
          "\n      the manual page", sorted(page_options, key=str))
    ok = False
if len(page_options) < 7:
    print("FAIL: too few options read from the manual page:", page_options)
    ok = False

page_forms = [re.sub(r"^\.B ", "", tag) for tag in tagged(section("FORMS"))]
match = re.search(r"write FORM: (.*?)\n\s+(.*?)\n", help_text)
help_forms = re.findall(r"[a-z]+", (match.group(1) + " " + match.group(2)).replace(
    "(the default)", "").replace(" or ", " ")) if match else []
if page_forms != help_forms:
    print("FAIL: forms in --help", help_forms, "in the manual page", page_forms)
    ok = False

warnings = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
if warnings.returncode != 0 or warnings.stderr:
    print("FAIL: groff:", warnings.stderr)
    ok = False
sys.exit(0 if ok else 1)
