#!/usr/bin/env python3
"""The build's GBK literal converter (tools/gbk/gbk_literals.py).

  gbk_literals_test.py --converter PY --probe PROGRAM [--compiler CXX]...
                       [--emulator EMU --emulated-compiler CXX]
  gbk_literals_test.py --converter PY --windows-probe EXE --wine-run SH

The rewriting cases and the failures come first. Then the converter's bytes
are held against the platform's own conversion through gbk_probe, for every
character of the Basic Multilingual Plane, on Linux (iconv's CP936) and
under wine (WideCharToMultiByte, code page 936): equal wherever the
converter maps a character, '?' wherever it refuses one. Last, a converted
source is compiled by each --compiler and the bytes its program prints are
compared with iconv's conversion of the same texts; a program of an
--emulated-compiler (a cross compiler) runs through the --emulator.
"""

import argparse
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None
CONVERTER = None


def load_converter(path):
    found = importlib.util.spec_from_file_location("gbk_literals", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class Folder:
    """A scratch project folder with a few files."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="vonmar-gbk-")
        self.path = os.path.realpath(self._dir.name)

    def write(self, name, text):
        path = os.path.join(self.path, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode("utf-8") if isinstance(text, str) else text)
        return path

    def convert(self, name):
        """(exit status, output text or None, stderr)."""
        out = os.path.join(self.path, "out", name)
        run = subprocess.run([sys.executable, ARGS.converter, "--root", self.path,
                              os.path.join(self.path, name), out, "--depfile", out + ".d"],
                             capture_output=True, text=True)
        text = None
        if run.returncode == 0:
            with open(out, encoding="ascii", newline="") as f:
                text = f.read()
        return run.returncode, text, run.stderr

    def cleanup(self):
        self._dir.cleanup()


class Rewriting(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()

    def tearDown(self):
        self.folder.cleanup()

    def converted_body(self, source):
        self.folder.write("a.cc", source)
        status, text, err = self.folder.convert("a.cc")
        self.assertEqual(status, 0, err)
        first, body = text.split("\n", 1)
        self.assertEqual(first, '#line 1 "%s/a.cc"' % self.folder.path)
        self.assertEqual(body.count("\n"), source.count("\n"), "line count changed")
        return body

    def test_cases(self):
        cases = [
            ("plain GBK escapes", 'f("代码");', r'f("\xB4\xFA\xC2\xEB");'),
            ("a hex digit after an escape starts a new piece", 'f("中A1" "x");',
             r'f("\xD6\xD0" "A1" "x");'),
            ("a non-hex letter needs no split", 'f("中z");', r'f("\xD6\xD0z");'),
            ("escapes of the source are kept", r'f("a\x41中\n9\"");',
             r'f("a\x41\xD6\xD0\n9\"");'),
            ("a backslash before Chinese", r'f("\\中");', r'f("\\\xD6\xD0");'),
            ("full-width punctuation and the euro sign", 'f("：！€");',
             r'f("\xA3\xBA\xA3\xA1\x80");'),
            ("character literal in octal", "int c = '中';", r"int c = '\326\320';"),
            ("u8 keeps its UTF-8 bytes", 'f(u8"中a");', r'f(u8"\xE4\xB8\xAD" u8"a");'),
            ("wide literals take character names", 'f(L"中a😀");',
             r'f(L"\u4E2Da\U0001F600");'),
            ("raw string: one piece per line", 'f(R"x(第一\n"引" \\ ?\n)x");',
             'f("\\xB5\\xDA\\xD2\\xBB\\n"\n"\\"\\xD2\\xFD\\" \\\\ \\?\\n"\n"");'),
            ("raw string with CR LF line ends", 'f(R"(中\r\nb)");\r\n',
             'f("\\xD6\\xD0\\n"\n"b");\r\n'),
            ("u8 raw string", 'f(u8R"(中\nA)");', 'f(u8"\\xE4\\xB8\\xAD\\n"\nu8"A");'),
            ("ASCII raw string untouched", 'f(R"(a\nb)");', 'f(R"(a\nb)");'),
            ("digit separators are no quotes", "int n = 1'000'000; f(\"中\");",
             "int n = 1'000'000; f(\"\\xD6\\xD0\");"),
            ("comments become ASCII", "// 注释\n/* 多\n行 */ int x;", "// ??\n/* ?\n? */ int x;"),
            ("ASCII literals and apostrophes in comments", "// it's\nf(\"a'b\", 'c');",
             "// it's\nf(\"a'b\", 'c');"),
            ("user-defined suffix stays on the last piece", 'f("中1"_s);',
             r'f("\xD6\xD0" "1"_s);'),
        ]
        for name, source, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.converted_body(source), expected)

    def test_includes_of_the_folder_become_absolute(self):
        self.folder.write("sub/own.h", "#pragma once\n// 说明 in a comment is fine\n")
        self.folder.write("sub/a.cc", '#include "own.h"\n#include "sub/own.h"\n#include <cstdio>\n')
        status, text, err = self.folder.convert("sub/a.cc")
        self.assertEqual(status, 0, err)
        self.assertIn('#include "%s/sub/own.h"\n' % self.folder.path, text)
        self.assertIn('#include "sub/own.h"\n', text)  # found through the include path
        with open(os.path.join(self.folder.path, "out", "sub", "a.cc.d")) as f:
            self.assertIn(self.folder.path + "/sub/own.h", f.read())

    def test_failures(self):
        cases = [
            ("a header with a Chinese literal", {"h.h": 'inline const char* T() { return "中"; }\n',
                                                 "a.cc": '#include "h.h"\n'},
             "h.h:1:33: error: a header holds a non-ASCII literal"),
            ("a header's header", {"h.h": '#include "g.h"\n', "g.h": "char c = '中';\n",
                                   "a.cc": '#include "h.h"\n'},
             "g.h:1:10: error: a header holds a non-ASCII literal"),
            ("no GBK code", {"a.cc": 'f("ab"); f("한");\n'},
             "a.cc:1:13: error: U+D55C has no GBK code"),
            ("private use", {"a.cc": 'f("\ue000");\n'}, "U+E000 has no GBK code"),
            ("outside a literal", {"a.cc": "int 中 = 1;\n"},
             "a.cc:1:5: error: non-ASCII character U+4E2D outside a literal or comment"),
            ("not UTF-8", {"a.cc": b'f("\xd6\xd0");\n'}, "a.cc:1:1: error: not UTF-8 (byte 0xD6)"),
            ("unterminated", {"a.cc": 'f("中\n");\n'}, "a.cc:1:3: error: unterminated literal"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                folder = Folder()
                try:
                    for file_name, text in files.items():
                        folder.write(file_name, text)
                    status, _, err = folder.convert("a.cc")
                    self.assertEqual(status, 1)
                    self.assertIn(message, err)
                    self.assertFalse(os.path.exists(os.path.join(folder.path, "out", "a.cc")))
                finally:
                    folder.cleanup()


def bmp_characters():
    return [chr(c) for c in range(0x80, 0x10000) if not 0xD800 <= c <= 0xDFFF]


def probe_table(command, characters):
    """The probe's hex output, one entry per character."""
    with tempfile.NamedTemporaryFile("wb", suffix=".txt", delete=False) as f:
        f.write("".join(c + "\n" for c in characters).encode("utf-8"))
        path = f.name
    try:
        arg = "Z:" + path if command[-1].endswith(".exe") else path
        out = subprocess.run(command + [arg], capture_output=True, check=True).stdout
    finally:
        os.unlink(path)
    lines = out.decode("ascii").split("\n")[:-1]
    if len(lines) != len(characters):
        raise AssertionError("the probe printed %d lines for %d characters" %
                             (len(lines), len(characters)))
    return lines


class AgainstThePlatform(unittest.TestCase):
    """Every BMP character: the converter's bytes where it maps one, and
    where it refuses one the platform's '?' (the platform layer maps no
    private-use character and no best fit, on either build)."""

    def check(self, command):
        characters = bmp_characters()
        platform = probe_table(command, characters)
        mapped = 0
        for c, theirs in zip(characters, platform):
            ours = CONVERTER.gbk_bytes(c)
            expected = "3f" if ours is None else ours.hex()
            if theirs != expected:
                self.fail("U+%04X: converter %s, platform %s" % (ord(c), expected, theirs))
            mapped += ours is not None
        self.assertGreater(mapped, 21000)  # the whole GBK repertoire, not a few rows
        print("%d characters mapped alike, %d refused alike" % (mapped, len(characters) - mapped),
              file=sys.stderr)

    def test_linux_iconv(self):
        self.check([ARGS.probe])

    def test_windows_code_page_936(self):
        self.check(["bash", ARGS.wine_run, ARGS.windows_probe])


# Texts of the kind the module logs, a hex digit after Chinese, the euro sign.
COMPILED_TEXTS = ["从配置中取", "失败！", "中A", "申请空间: ", "€9", "ETF段名配置错误",
                  "（）、。《》", "龘齄"]


class Compiled(unittest.TestCase):
    def test_compilers_emit_the_bytes_iconv_gives(self):
        compilers = [(c, []) for c in ARGS.compiler]
        compilers += [(c, [ARGS.emulator]) for c in ARGS.emulated_compiler]
        if not compilers:
            self.skipTest("no --compiler")
        folder = Folder()
        try:
            literals = ",\n".join('"%s"' % t for t in COMPILED_TEXTS)
            folder.write("a.cc", "#include <cstdio>\n#include <cstring>\n"
                         "const char* const kTexts[] = {\n" + literals + "};\n"
                         "int main() {\n"
                         "  for (const char* t : kTexts) {\n"
                         "    for (size_t i = 0; i < std::strlen(t); ++i)\n"
                         "      std::printf(\"%02x\", static_cast<unsigned char>(t[i]));\n"
                         "    std::printf(\"\\n\");\n"
                         "  }\n"
                         "  return sizeof('中') == sizeof(int) ? 0 : 1;\n"
                         "}\n")
            status, _, err = folder.convert("a.cc")
            self.assertEqual(status, 0, err)
            expected = []
            for text in COMPILED_TEXTS:
                iconv = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP936"],
                                       input=text.encode("utf-8"), capture_output=True, check=True)
                expected.append(iconv.stdout.hex())
            for compiler, runner in compilers:
                with self.subTest(compiler):
                    program = os.path.join(folder.path, "a-" + os.path.basename(compiler))
                    subprocess.run([compiler, "-std=c++17", "-Wall", "-Wno-multichar",
                                    "-o", program, os.path.join(folder.path, "out", "a.cc")],
                                   check=True)
                    out = subprocess.run(runner + [program], capture_output=True, text=True,
                                         check=True)
                    self.assertEqual(out.stdout.split("\n")[:-1], expected)
        finally:
            folder.cleanup()


def main():
    global ARGS, CONVERTER
    parser = argparse.ArgumentParser()
    parser.add_argument("--converter", required=True)
    parser.add_argument("--probe")
    parser.add_argument("--windows-probe")
    parser.add_argument("--wine-run")
    parser.add_argument("--compiler", action="append", default=[])
    parser.add_argument("--emulated-compiler", action="append", default=[])
    parser.add_argument("--emulator")
    ARGS, rest = parser.parse_known_args()
    CONVERTER = load_converter(ARGS.converter)
    tests = unittest.TestSuite()
    loader = unittest.TestLoader()
    if ARGS.windows_probe:
        tests.addTest(AgainstThePlatform("test_windows_code_page_936"))
    else:
        for case in (Rewriting, Compiled):
            tests.addTests(loader.loadTestsFromTestCase(case))
        if ARGS.probe:
            tests.addTest(AgainstThePlatform("test_linux_iconv"))
    result = unittest.TextTestRunner(verbosity=2).run(tests)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
