#!/usr/bin/env python3
"""Writes the C1 fund parameter and C2 redemption-date files of the example day.

Without arguments it writes into examples/day/ the files the example
configuration names (21 December 2026): the Shanghai and Shenzhen C1 files in
the new layout (record count on line 92), the Shanghai C1 file in the old
layout (count on line 87) and the C2 files of both exchanges (count on line
27). They are what the exchanges publish: GBK text with CRLF line ends,
space-padded fixed-width fields, amounts and volumes as 16 digits with two
implied decimal places.

  generate_fund_files.py --records 5000 --layout new --out FILE

writes one C1 file of that many records instead (thousands for benchmarks
and load tests); --kind c2 writes a C2 file.
"""
import argparse
import os

DAY = "20261221"
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "day")

# Where each field stands: (offset, length) in the old and the new layout.
OLD = {"exchange": (440, 1), "code": (20, 6), "name": (67, 20), "is_etf": (138, 1),
       "inst_amount": (205, 16), "inst_vol": (221, 16), "min_inst_amount": (237, 16),
       "min_inst_vol": (253, 16), "max_redeem": (299, 16), "min_redeem": (643, 16),
       "min_balance": (315, 16), "ipo_start": (331, 8), "ipo_end": (339, 8),
       "indi_vol": (358, 16), "indi_amount": (374, 16), "min_indi_amount": (406, 16)}
NEW = {"exchange": (675, 1), "code": (20, 6), "name": (236, 40), "is_etf": (327, 1),
       "inst_amount": (394, 16), "inst_vol": (410, 16), "min_inst_amount": (426, 16),
       "min_inst_vol": (442, 16), "max_redeem": (503, 16), "min_redeem": (902, 16),
       "min_balance": (519, 16), "ipo_start": (535, 8), "ipo_end": (543, 8),
       "indi_vol": (577, 16), "indi_amount": (593, 16), "min_indi_amount": (625, 16)}
OLD_WIDTH, NEW_WIDTH = 680, 940
OLD_COUNT_LINE, NEW_COUNT_LINE, C2_COUNT_LINE = 87, 92, 27

COMPANIES = ["华夏", "易方达", "南方", "嘉实", "博时", "广发", "汇添富", "富国", "招商", "工银瑞信",
             "华泰柏瑞", "国泰", "鹏华", "银华", "大成", "景顺长城"]
SH_INDEXES = ["上证50", "沪深300", "中证500", "上证180", "上证红利", "中证1000", "科创50",
              "上证国企", "中证银行", "中证医疗", "中证军工", "上证能源"]
SZ_INDEXES = ["深证100", "创业板", "深证成指", "中小100", "深证红利", "创业板50", "深证300",
              "深证价值", "深证成长", "深证科技"]
KINDS = ["交易型开放式指数证券投资基金", "交易型开放式指数证券投资基金联接基金",
         "指数增强型证券投资基金(LOF)", "混合型证券投资基金(LOF)", "货币市场基金"]


def gbk_cut(text, size):
    """The GBK bytes of text, cut to size bytes on a character boundary."""
    out = b""
    for ch in text:
        b = ch.encode("gbk")
        if len(out) + len(b) > size:
            break
        out += b
    return out


def put(line, field, value):
    offset, length = field
    if isinstance(value, str):
        value = value.encode("gbk")
    value = value[:length].ljust(length, b" ")
    line[offset:offset + length] = value


def amount(value):
    """A 16-byte decimal field: the value in hundredths, zero-filled."""
    return f"{round(value * 100):016d}"


def fund(i, shanghai):
    """Fund number i of an exchange: code, short name, full name, figures."""
    company = COMPANIES[i % len(COMPANIES)]
    indexes = SH_INDEXES if shanghai else SZ_INDEXES
    index = indexes[(i // len(COMPANIES)) % len(indexes)]
    kind = KINDS[i % len(KINDS)]
    etf = kind.startswith("交易型")
    if shanghai:
        code = f"{(510000 if etf else 501000) + i * 10 + (i % 7):06d}"
    else:
        code = f"{(159000 if etf else 160000) + i * 3 + 1:06d}"
    short = (index + "ETF") if etf else (company + index[:2] + ("LOF" if "LOF" in kind else ""))
    full = company + index + kind
    in_ipo = i % 9 == 4
    return {
        "code": code, "short": short, "full": full, "is_etf": "Y" if etf else "N",
        "inst_amount": amount(1_000_000_000 + 50_000_000 * (i % 5)),
        "inst_vol": amount(500_000_000 + 10_000_000 * (i % 11)),
        "min_inst_amount": amount(1000 if i % 3 else 50_000),
        "min_inst_vol": amount(100 * (1 + i % 4)),
        "max_redeem": amount(100_000_000 * (1 + i % 3)),
        "min_redeem": amount(100 if i % 6 else 10),
        "min_balance": amount(100 * (i % 2)),
        "ipo_start": "20261214" if in_ipo else "",
        "ipo_end": "20261225" if in_ipo else "",
        "indi_vol": amount(10_000_000 + 100_000 * (i % 13)),
        "indi_amount": amount(50_000_000 + 1_000_000 * (i % 17)),
        "min_indi_amount": amount(1 if i % 4 else 1000),
    }


def header(count_line, title, columns):
    """The lines before the count line: a title, the field list, blanks."""
    lines = [f"{title} {DAY}".encode("gbk"), f"{'VERSION':<12}2.0".encode("gbk")]
    for n, (name, (offset, length)) in enumerate(sorted(columns.items(), key=lambda c: c[1][0])):
        lines.append(f"FIELD{n + 1:02d}    {name:<20}{offset:>6}{length:>4}".encode("gbk"))
    while len(lines) < count_line - 1:
        lines.append(b"")
    return lines


def c1_lines(records, shanghai, new_layout):
    layout = NEW if new_layout else OLD
    count_line = NEW_COUNT_LINE if new_layout else OLD_COUNT_LINE
    width = NEW_WIDTH if new_layout else OLD_WIDTH
    lines = header(count_line, "C1 " + ("SH" if shanghai else "SZ"), layout)
    lines.append(f"{records}".encode("gbk"))
    for i in range(records):
        f = fund(i, shanghai)
        line = bytearray(b" " * width)
        line[0:8] = f"C1{i + 1:06d}".encode()
        put(line, layout["exchange"], "1" if shanghai else "2")
        put(line, layout["code"], f["code"])
        name = gbk_cut(f["full"], 40) if new_layout else gbk_cut(f["short"], 20)
        put(line, layout["name"], name)
        for key in ["is_etf", "inst_amount", "inst_vol", "min_inst_amount", "min_inst_vol",
                    "max_redeem", "min_redeem", "min_balance", "ipo_start", "ipo_end",
                    "indi_vol", "indi_amount", "min_indi_amount"]:
            put(line, layout[key], f[key])
        lines.append(bytes(line).rstrip(b" "))
    return lines


def c2_lines(records, shanghai):
    lines = [f"C2 {'SH' if shanghai else 'SZ'} {DAY}".encode(), b"VERSION     1.0"]
    lines += [f"FIELD{n:02d}".encode() for n in range(1, 4)]
    while len(lines) < C2_COUNT_LINE - 1:
        lines.append(b"")
    lines.append(f"{records}".encode())
    for i in range(records):
        f = fund(i, shanghai)
        line = bytearray(b" " * 80)
        line[0:8] = f"C2{i + 1:06d}".encode()
        put(line, (20, 6), f["code"])
        put(line, (30, 20), gbk_cut(f["short"], 20))
        day = 22 + i % 8
        put(line, (62, 16), f"{f'202612{day:02d}' if day <= 31 else '20270104':>16}")
        lines.append(bytes(line).rstrip(b" "))
    return lines


def write(path, lines):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


def example_day():
    write(os.path.join(OUT, f"sse/c1_{DAY}.txt"), c1_lines(40, True, True))
    write(os.path.join(OUT, f"szse/c1_{DAY}.txt"), c1_lines(30, False, True))
    write(os.path.join(OUT, f"sse/c1old_{DAY}.txt"), c1_lines(24, True, False))
    write(os.path.join(OUT, f"sse/c2_{DAY}.txt"), c2_lines(25, True))
    write(os.path.join(OUT, f"szse/c2_{DAY}.txt"), c2_lines(20, False))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, help="write one file of this many records")
    parser.add_argument("--kind", choices=["c1", "c2"], default="c1")
    parser.add_argument("--layout", choices=["old", "new"], default="new")
    parser.add_argument("--exchange", choices=["sh", "sz"], default="sh")
    parser.add_argument("--out", help="the file to write (with --records)")
    args = parser.parse_args()
    if args.records is None:
        example_day()
        return
    if not args.out:
        parser.error("--records needs --out")
    shanghai = args.exchange == "sh"
    if args.kind == "c1":
        write(args.out, c1_lines(args.records, shanghai, args.layout == "new"))
    else:
        write(args.out, c2_lines(args.records, shanghai))


if __name__ == "__main__":
    main()
