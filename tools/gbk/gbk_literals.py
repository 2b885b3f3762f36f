#!/usr/bin/env python3
"""Writes the copy of a UTF-8 C++ source that the module's build compiles.

The module's texts are GBK by contract while its sources are UTF-8. This
tool gives the compiler a copy in which every narrow string or character
literal holding non-ASCII characters spells them as GBK byte escapes
(code page 936), so that gcc, mingw and clang all compile the same bytes
without a charset option. The copy is pure ASCII:

  "代码"      -> "\\xB4\\xFA\\xC2\\xEB"   (a piece is closed before a hex digit:
  "中A"       -> "\\xD6\\xD0" "A")
  '中'        -> '\\326\\320'            (octal: a character literal cannot be split)
  u8"中"      -> u8"\\xE4\\xB8\\xAD"      (its UTF-8 bytes)
  L"中"       -> L"\\u4E2D"              (u, U and L take universal character names)
  R"(中\\n)"   -> ordinary pieces, one per line of the raw text
  comments    -> non-ASCII characters become '?'
  #include "x.h" of the source's own folder -> its absolute path

A "#line 1" directive at the top and an unchanged line count keep every
diagnostic and __FILE__ on the original file and line.

The headers the source includes with quotes that lie under --root are
scanned too: a non-ASCII literal in one of them is an error, since a header
is compiled in other targets as it is. So is a character GBK has no code for,
a private-use character (only Windows maps those), non-ASCII text outside
literals and comments, and a source that is not UTF-8. Errors name the file,
line and column and the exit status is 1.

Usage: gbk_literals.py --root DIR SOURCE OUTPUT [--depfile FILE]
       gbk_literals.py --encode TEXT...   (prints each TEXT's GBK bytes in hex)
"""

import argparse
import os
import sys

DIGITS = set("0123456789")
HEX_DIGITS = set("0123456789abcdefABCDEF")
IDENT_START = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_")
IDENT_CHARS = IDENT_START | set("0123456789")
# Encoding prefixes of string and character literals; R marks a raw string.
PREFIXES = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"}
# The raw-string delimiter is at most 16 characters.
MAX_RAW_DELIMITER = 16


class ConversionError(Exception):
    def __init__(self, path, line, column, message):
        super().__init__("%s:%d:%d: error: %s" % (path, line, column, message))


def gbk_bytes(char):
    """The bytes of one character in code page 936, or None.

    Python's GBK table is code page 936 except for the euro sign, which 936
    puts at 0x80. The private-use area is refused: only Windows maps it.
    """
    code = ord(char)
    if code < 0x80:
        return char.encode("ascii")
    if code == 0x20AC:
        return b"\x80"
    if 0xE000 <= code <= 0xF8FF:
        return None
    try:
        return char.encode("gbk")
    except UnicodeEncodeError:
        return None


class Source:
    """A cursor over one file's text with line and column for errors."""

    def __init__(self, path, text):
        self.path = path
        self.text = text
        self.pos = 0

    def peek(self, offset=0):
        i = self.pos + offset
        return self.text[i] if i < len(self.text) else ""

    def startswith(self, s):
        return self.text.startswith(s, self.pos)

    def error(self, message, pos=None):
        pos = self.pos if pos is None else pos
        line = self.text.count("\n", 0, pos) + 1
        column = pos - (self.text.rfind("\n", 0, pos) + 1) + 1
        return ConversionError(self.path, line, column, message)


def literal_escapes(src, char, prefix, in_char_literal, pos):
    """The escapes for one non-ASCII character inside a literal."""
    if prefix in ("u", "U", "L"):
        code = ord(char)
        return "\\u%04X" % code if code <= 0xFFFF else "\\U%08X" % code
    if prefix == "u8":
        data = char.encode("utf-8")
    else:
        data = gbk_bytes(char)
        if data is None:
            raise src.error("U+%04X has no GBK code (code page 936)" % ord(char), pos)
    if in_char_literal:
        return "".join("\\%03o" % b for b in data)
    return "".join("\\x%02X" % b for b in data)


def convert_body(src, body, prefix, quote, body_pos, raw):
    """Converts the text between the quotes of one literal.

    Returns the replacement for the whole literal without its prefix, or
    None when it holds nothing to convert. `raw` bodies hold no escapes and
    may span lines; they become one ordinary piece per line.
    """
    if all(ord(c) < 0x80 for c in body):
        return None
    in_char = quote == "'"
    encoding = prefix.rstrip("R")  # every piece carries the encoding prefix
    fixed_length = encoding in ("u", "U", "L")  # \u and \U escapes swallow nothing
    out = [quote]
    i = 0
    after_escape = False  # the last thing written was a byte escape
    while i < len(body):
        c = body[i]
        if ord(c) >= 0x80:
            out.append(literal_escapes(src, c, encoding, in_char, body_pos + i))
            after_escape = True
            i += 1
            continue
        if after_escape and not in_char and not fixed_length and c in HEX_DIGITS:
            out.append(quote + " " + encoding + quote)
        after_escape = False
        if raw:
            if c == "\r" and body[i + 1:i + 2] == "\n":
                pass  # a CR LF line end is one newline of the raw text
            elif c == "\n":
                out.append("\\n" + quote + "\n" + encoding + quote)
            elif c in "\\\"'?":
                out.append("\\" + c)
            else:
                out.append(c)
            i += 1
        elif c == "\\":
            out.append(body[i:i + 2])
            i += 2
        else:
            out.append(c)
            i += 1
    out.append(quote)
    return "".join(out)


def scan_quoted(src, quote):
    """Moves past an ordinary literal whose opening quote is at the cursor."""
    start = src.pos
    src.pos += 1
    while True:
        c = src.peek()
        if c == "" or c == "\n":
            raise src.error("unterminated literal", start)
        if c == "\\":
            src.pos += 2
            continue
        src.pos += 1
        if c == quote:
            return src.text[start + 1:src.pos - 1], start + 1


def scan_raw(src):
    """Moves past a raw string whose opening quote is at the cursor."""
    start = src.pos
    open_paren = src.text.find("(", src.pos + 1, src.pos + 2 + MAX_RAW_DELIMITER)
    if open_paren < 0:
        raise src.error("raw string without '('", start)
    delimiter = src.text[src.pos + 1:open_paren]
    end = src.text.find(")" + delimiter + '"', open_paren + 1)
    if end < 0:
        raise src.error("unterminated raw string", start)
    src.pos = end + len(delimiter) + 2
    return delimiter, src.text[open_paren + 1:end], open_paren + 1


class Converter:
    """Converts or checks one file; `check_only` is for headers."""

    def __init__(self, src, check_only):
        self.src = src
        self.check_only = check_only
        self.out = []
        self.includes = []  # (quoted name, position) of #include "..." lines
        self.line_start = True  # nothing but blanks since the last newline

    def literal(self, prefix, quote, prefix_pos):
        src = self.src
        if "R" in prefix and quote == '"':
            delimiter, body, body_pos = scan_raw(src)
            raw = True
        else:
            body, body_pos = scan_quoted(src, quote)
            raw = False
        converted = convert_body(src, body, prefix, quote, body_pos, raw)
        if converted is not None and self.check_only:
            raise src.error("a header holds a non-ASCII literal; Chinese texts belong in "
                            "the .cc file", prefix_pos)
        if converted is None:
            self.out.append(src.text[prefix_pos:src.pos])
        else:
            self.out.append(prefix.rstrip("R") + converted)

    def directive(self):
        """Copies a preprocessor line's '#include "name"' or passes on."""
        src = self.src
        end = src.text.find("\n", src.pos)
        rest = src.text[src.pos:end if end >= 0 else len(src.text)]
        stripped = rest[1:].lstrip(" \t")
        if not stripped.startswith("include"):
            return False
        after = stripped[len("include"):].lstrip(" \t")
        if not after.startswith('"'):
            return False
        close = after.find('"', 1)
        if close < 0:
            return False
        name = after[1:close]
        if any(ord(c) >= 0x80 for c in name):
            raise src.error("non-ASCII header name")
        head_len = len(rest) - len(after)
        self.out.append(rest[:head_len])
        self.includes.append((name, src.pos))
        local = os.path.join(os.path.dirname(os.path.abspath(src.path)), name)
        if os.path.isfile(local):
            name = os.path.abspath(local).replace("\\", "/")
        self.out.append('"' + name + '"')
        src.pos += head_len + close + 1
        return True

    def run(self):
        src = self.src
        text = src.text
        while src.pos < len(text):
            c = text[src.pos]
            if c == "\n":
                self.out.append(c)
                src.pos += 1
                self.line_start = True
                continue
            if c in " \t\r\f\v":
                self.out.append(c)
                src.pos += 1
                continue
            was_line_start, self.line_start = self.line_start, False
            if c == "#" and was_line_start and self.directive():
                continue
            if src.startswith("//"):
                end = src.pos
                while True:
                    end = text.find("\n", end)
                    if end < 0:
                        end = len(text)
                        break
                    if text[end - 1] != "\\":
                        break
                    end += 1
                self.comment(src.pos, end)
            elif src.startswith("/*"):
                end = text.find("*/", src.pos + 2)
                if end < 0:
                    raise src.error("unterminated comment")
                self.comment(src.pos, end + 2)
            elif c in IDENT_START:
                start = src.pos
                while src.peek() and src.peek() in IDENT_CHARS:
                    src.pos += 1
                word = text[start:src.pos]
                if word in PREFIXES and src.peek() and src.peek() in "\"'":
                    if "R" in word and src.peek() == "'":
                        self.out.append(word)
                        continue
                    self.literal(word, src.peek(), start)
                else:
                    self.out.append(word)
            elif c in DIGITS or (c == "." and src.peek(1) and src.peek(1) in DIGITS):
                self.number()
            elif c == '"' or c == "'":
                self.literal("", c, src.pos)
            elif ord(c) >= 0x80:
                raise src.error("non-ASCII character U+%04X outside a literal or comment" % ord(c))
            else:
                self.out.append(c)
                src.pos += 1
        return "".join(self.out)

    def comment(self, start, end):
        self.out.append("".join(c if ord(c) < 0x80 else "?" for c in self.src.text[start:end]))
        self.src.pos = end

    def number(self):
        """A preprocessing number, whose digit separators are no quotes."""
        src = self.src
        start = src.pos
        src.pos += 1
        while True:
            c = src.peek()
            following = src.peek(1)
            if c and c in "eEpP" and following and following in "+-":
                src.pos += 2
            elif c == "'" and following and following in IDENT_CHARS:
                src.pos += 2
            elif c and (c in IDENT_CHARS or c == "."):
                src.pos += 1
            else:
                break
        self.out.append(src.text[start:src.pos])


def read_utf8(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xEF\xBB\xBF"):
        data = data[3:]
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data.count(b"\n", 0, e.start) + 1
        raise ConversionError(path, line, 1, "not UTF-8 (byte 0x%02X)" % data[e.start])


def resolve_include(name, including, root):
    """The project file a quoted include names, or None (system, absent)."""
    for base in (os.path.dirname(os.path.abspath(including)), root):
        candidate = os.path.abspath(os.path.join(base, name))
        if os.path.isfile(candidate):
            inside = os.path.commonpath([candidate, root]) == root
            return candidate if inside else None
    return None


def check_headers(converter, path, root, seen):
    """Scans the project headers `path` includes, transitively."""
    for name, _ in converter.includes:
        header = resolve_include(name, path, root)
        if header is None or header in seen:
            continue
        seen.add(header)
        scan = Converter(Source(header, read_utf8(header)), check_only=True)
        scan.run()
        check_headers(scan, header, root, seen)


def convert_file(source, root):
    """The converted text of `source` and the headers it was checked with."""
    root = os.path.abspath(root)
    converter = Converter(Source(source, read_utf8(source)), check_only=False)
    body = converter.run()
    seen = set()
    check_headers(converter, source, root, seen)
    line = '#line 1 "%s"\n' % os.path.abspath(source).replace("\\", "/").replace('"', '\\"')
    return line + body, sorted(seen)


def depfile_path(path):
    return path.replace("\\", "/").replace(" ", "\\ ").replace("#", "\\#")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", help="the project's source folder")
    parser.add_argument("--depfile", help="write the scanned headers as a make rule")
    parser.add_argument("--encode", action="store_true",
                        help="print the GBK bytes of each TEXT in hex, '-' if one has no code")
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args(argv)
    if args.encode:
        for text in args.paths:
            data = [gbk_bytes(c) for c in text]
            print("-" if None in data else b"".join(data).hex())
        return 0
    if len(args.paths) != 2 or not args.root:
        parser.error("--root DIR SOURCE OUTPUT is required")
    source, output = args.paths
    try:
        text, headers = convert_file(source, args.root)
    except ConversionError as e:
        print(e, file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="ascii", newline="") as f:
        f.write(text)
    if args.depfile:
        with open(args.depfile, "w", encoding="utf-8") as f:
            f.write(depfile_path(output) + ": " +
                    " ".join(depfile_path(h) for h in [os.path.abspath(source)] + headers) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
