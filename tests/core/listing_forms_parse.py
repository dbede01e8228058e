#!/usr/bin/env python3
"""Reads a saved listing back with a real parser and prints what it found, one line per node,
for listing_forms_test to compare with the pane. Text comes out as the hex of its UTF-8 bytes, so
that any name survives the trip; a date comes out as "<seconds since 1970>/<UTC offset in
seconds>", as Python's own ISO 8601 reader understands it.

    listing_forms_parse.py csv|json|cmark-xml|html|lines|utf8|fods INPUT OUTPUT

("utf8" reads lines of hex and prints each one's bytes decoded as UTF-8 with Python's
replacement of ill-formed parts, again in hex. "fods" reads a spreadsheet as LibreOffice saved it in
its flat XML and prints each row's cells as LibreOffice holds them.)

Anything the parser refuses, or a structure other than the listing's, ends it with status 1 and
the reason on standard error."""

import csv
import io
import json
import sys
import xml.etree.ElementTree as ElementTree
from datetime import datetime
from html.parser import HTMLParser


def fail(reason):
    sys.stderr.write(reason + "\n")
    sys.exit(1)


def hexed(text):
    return text.encode("utf-8").hex()


def moment(text):
    if text is None or text == "":
        return "-"
    when = datetime.fromisoformat(text)
    if when.utcoffset() is None:
        fail("a date without its offset: " + text)
    return "%d/%d" % (int(when.timestamp()), int(when.utcoffset().total_seconds()))


def check_record_ends(text):
    """Outside quotes, every line ends with CR LF and no CR or LF stands alone."""
    quoted = False
    at = 0
    while at < len(text):
        c = text[at]
        if c == '"':
            quoted = not quoted
        elif not quoted and c == "\r":
            if text[at + 1:at + 2] != "\n":
                fail("a CR without LF at %d" % at)
            at += 1
        elif not quoted and c == "\n":
            fail("an LF without CR at %d" % at)
        at += 1
    if quoted or not text.endswith("\r\n"):
        fail("the table does not end with a closed record and CR LF")


def unguarded(cell):
    """A cell as written before the apostrophe that keeps a spreadsheet from reading a formula."""
    if cell[:1] == "'" and cell[1:2] in ("=", "+", "-", "@", "\t", "\r"):
        return cell[1:]
    if cell[:1] in ("=", "+", "-", "@", "\t", "\r"):
        fail("a cell a spreadsheet reads as a formula: %r" % cell)
    return cell


def parse_csv(text):
    check_record_ends(text)
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    header = ["path", "level", "kind", "size", "modified", "modified_iso8601", "state", "unread",
              "target"]
    if not rows or rows[0] != header:
        fail("header: %r" % (rows[:1],))
    out = []
    for row in rows[1:]:
        if len(row) != len(header):
            fail("a row of %d fields: %r" % (len(row), row))
        path, level, kind, size, local, modified, state, unread, target = [
            unguarded(cell) for cell in row]
        # The spreadsheet's date and time: the ISO text's own local date and time.
        day, _, time = modified.partition("T")
        if local != (day + " " + time[:8] if modified else ""):
            fail("local time %r for %r" % (local, modified))
        out.append("\t".join([level, hexed(path), kind, size or "-", moment(modified),
                              state or "-", unread or "-", hexed(target) if target else "-"]))
    return out


def no_duplicates(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        fail("a key twice: %r" % keys)
    return dict(pairs)


def refuse_constant(name):
    fail("not JSON: " + name)


RECORD_KEYS = ["format", "version", "folder", "depth", "fileTypes", "hiddenListed", "listed",
               "tree", "totals"]
TOTALS_KEYS = ["folders", "files", "bytes", "unknown", "unread"]


def count(value, what):
    if isinstance(value, bool) or not isinstance(value, int) or value < 0:
        fail("%s: %r" % (what, value))
    return str(value)


def parse_json(text):
    """The record: its first line the listing's settings up to "tree", then the nodes one a line,
    the totals on the last line. Prints the settings, one line per node, then the totals."""
    if "\r" in text or not text.endswith("\n"):
        fail("JSON lines end with LF alone, the last one too")
    for c in text:
        # Valid JSON unescaped, but line ends to JavaScript before ES2019 and to some editors,
        # and C1 controls that a terminal acts on.
        if 0x7F <= ord(c) <= 0x9F or c in "\u2028\u2029":
            fail("unescaped U+%04X" % ord(c))
    document = json.loads(text, object_pairs_hook=no_duplicates, parse_constant=refuse_constant)
    if not isinstance(document, dict) or list(document) != RECORD_KEYS:
        fail("the record's members: %r" % (list(document) if isinstance(document, dict)
                                            else document,))
    if document["format"] != "ravelmark-listing" or document["version"] != 1 \
            or isinstance(document["version"], bool):
        fail("format %r version %r" % (document["format"], document["version"]))
    if not text.split("\n", 1)[0].endswith('"tree":'):
        fail("the settings are not the first line")
    if not isinstance(document["folder"], str) or not isinstance(document["fileTypes"], str) \
            or not isinstance(document["hiddenListed"], bool):
        fail("folder, fileTypes or hiddenListed: %r" % (document,))
    totals = document["totals"]
    if not isinstance(totals, dict) or list(totals) != TOTALS_KEYS:
        fail("totals: %r" % (totals,))
    out = ["\t".join(["record", hexed(document["folder"]), count(document["depth"], "depth"),
                      hexed(document["fileTypes"]), str(document["hiddenListed"]).lower(),
                      moment(document["listed"])])]
    allowed = {"name", "bytes", "kind", "size", "modified", "state", "target", "unread",
               "children"}
    required = allowed - {"target", "unread", "children"}

    def walk(node, level):
        if not isinstance(node, dict):
            fail("a node that is no object: %r" % (node,))
        keys = set(node)
        if not required <= keys or not keys <= allowed:
            fail("keys: %r" % sorted(keys))
        size = node["size"]
        if size is not None and (isinstance(size, bool) or not isinstance(size, int)):
            fail("size: %r" % (size,))
        if not isinstance(node["name"], str) or not isinstance(node["state"], str):
            fail("name or state: %r" % (node,))
        raw = node["bytes"]
        if not isinstance(raw, str) or raw != raw.lower() or len(raw) % 2:
            fail("bytes: %r" % (raw,))
        bytes.fromhex(raw)
        children = node.get("children")
        if children is not None and not isinstance(children, list):
            fail("children: %r" % (children,))
        unread = node.get("unread")
        if unread is not None and (not isinstance(unread, str) or unread == "" or
                                   children != []):
            fail("unread on a node that is no folder without children: %r" % (node,))
        out.append("\t".join([
            str(level), hexed(node["name"]), raw, node["kind"],
            "-" if size is None else str(size), moment(node["modified"]), node["state"] or "-",
            hexed(node["target"]) if "target" in node else "-",
            "-" if children is None else str(len(children)),
            "-" if unread is None else unread]))
        for child in children or []:
            walk(child, level + 1)

    if document["tree"] is not None:
        walk(document["tree"], 0)
    out.append("\t".join(["totals"] + [count(totals[key], key) for key in TOTALS_KEYS]))
    return out


CM = "{http://commonmark.org/xml/1.0}"


def parse_cmark_xml(text):
    """cmark's XML of a nested list (or cmark-gfm's, whose extensions have nodes of their own:
    strikethrough, table, tasklist): every item one paragraph of plain text, then at most one
    list of the items below it."""
    root = ElementTree.fromstring(text.encode("utf-8"))
    out = []

    def walk_list(node, level):
        if node.tag != CM + "list" or node.get("type") != "bullet" or len(node) == 0:
            fail("not a bullet list: %s %r" % (node.tag, node.attrib))
        for item in node:
            if item.tag != CM + "item":
                fail("in a list: " + item.tag)
            blocks = list(item)
            if not blocks or blocks[0].tag != CM + "paragraph" or len(blocks) > 2:
                fail("an item of blocks %r" % [b.tag for b in blocks])
            pieces = []
            for inline in blocks[0]:
                # The empty comment that parts an address from its "@" shows nothing.
                if inline.tag == CM + "html_inline" and inline.text == "<!-- -->":
                    continue
                if inline.tag != CM + "text" or len(inline):
                    fail("markup in a name: %s %r" % (inline.tag, inline.text))
                pieces.append(inline.text or "")
            out.append("%d\t%s" % (level, hexed("".join(pieces))))
            if len(blocks) == 2:
                walk_list(blocks[1], level + 1)

    if root.tag != CM + "document":
        fail("no document: " + root.tag)
    if len(root) > 1:
        fail("more than one block: %r" % [b.tag for b in root])
    if len(root) == 1:
        walk_list(root[0], 0)
    return out


class Outline(HTMLParser):
    """Nested <ul><li> lists, each item's text first, then at most one list."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []  # "ul", or an item's [its place in items, whether it has a list]
        self.items = []  # [level, text] in the order the items open

    def handle_starttag(self, tag, attrs):
        if attrs:
            fail("attributes on " + tag)
        if tag == "ul":
            if self.open and (not isinstance(self.open[-1], list) or self.open[-1][1]):
                fail("a list where none belongs")
            if self.open:
                self.open[-1][1] = True
            self.open.append("ul")
        elif tag == "li":
            if not self.open or self.open[-1] != "ul":
                fail("an item outside a list")
            level = sum(1 for o in self.open if o == "ul") - 1
            self.items.append([level, ""])
            self.open.append([len(self.items) - 1, False])
        else:
            fail("a tag: " + tag)

    def handle_endtag(self, tag):
        if not self.open:
            fail("closing " + tag + " with nothing open")
        top = self.open.pop()
        if tag == "ul" and top == "ul":
            return
        if tag == "li" and isinstance(top, list):
            return
        fail("closing " + tag + " in the wrong place")

    def handle_data(self, data):
        if not self.open or not isinstance(self.open[-1], list) or self.open[-1][1]:
            fail("text outside an item's name: %r" % data)
        self.items[self.open[-1][0]][1] += data


def parse_html(text):
    outline = Outline()
    outline.feed(text)
    outline.close()
    if outline.open:
        fail("left open: %r" % outline.open)
    return ["%d\t%s" % (level, hexed(text)) for level, text in outline.items]


def parse_lines(text):
    if "\r" in text or (text and not text.endswith("\n")):
        fail("lines end with LF alone, the last one too")
    for c in text:
        if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F:
            fail("a control character: %r" % c)
    return [hexed(line) for line in text.split("\n")[:-1]]


def replace_ill_formed(text):
    return [bytes.fromhex(line).decode("utf-8", errors="replace").encode("utf-8").hex()
            for line in text.split("\n") if line]


TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"


def paragraph_text(element):
    """A text:p as a reader sees it: runs of blanks, tabs and line breaks are elements of their
    own in OpenDocument."""
    parts = [element.text or ""]
    for child in element:
        if child.tag == TEXT + "s":
            parts.append(" " * int(child.get(TEXT + "c", "1")))
        elif child.tag == TEXT + "tab":
            parts.append("\t")
        elif child.tag == TEXT + "line-break":
            parts.append("\n")
        else:
            parts.append(paragraph_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def parse_fods(text):
    """Each row of the first sheet, its cells joined by tabs, each cell as LibreOffice holds it:
    "=" first for a formula, then its type and its value: "string:<hex of the text shown>",
    "float:<value>", "date:<date-value>" and so on; "-" for an empty cell. Trailing empty cells and
    empty rows are left out."""
    root = ElementTree.fromstring(text.encode("utf-8"))
    table = next(root.iter(TABLE + "table"), None)
    if table is None:
        fail("no table")
    out = []
    for row in table.iter(TABLE + "table-row"):
        cells = []
        for cell in row:
            if cell.tag not in (TABLE + "table-cell", TABLE + "covered-table-cell"):
                continue
            kind = cell.get(OFFICE + "value-type")
            if kind is None:
                shown = "-"
            elif kind == "string":
                shown = "string:" + hexed("\n".join(paragraph_text(p)
                                                     for p in cell.iter(TEXT + "p")))
            else:
                value = cell.get(OFFICE + kind + "-value", cell.get(OFFICE + "value"))
                shown = kind + ":" + str(value)
            if cell.get(TABLE + "formula") is not None:
                shown = "=" + shown
            cells += [shown] * int(cell.get(TABLE + "number-columns-repeated", "1"))
        while cells and cells[-1] == "-":
            cells.pop()
        if cells:
            out.append("\t".join(cells))
    return out


def main():
    form, source, target = sys.argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8", errors="strict")
    except UnicodeDecodeError as error:
        fail("not UTF-8: %s" % error)
    parse = {"csv": parse_csv, "json": parse_json, "cmark-xml": parse_cmark_xml,
             "html": parse_html, "lines": parse_lines, "utf8": replace_ill_formed,
             "fods": parse_fods}[form]
    lines = parse(text)
    with open(target, "w", encoding="ascii") as f:
        f.write("".join(line + "\n" for line in lines))


main()
