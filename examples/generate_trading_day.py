#!/usr/bin/env python3
"""Writes a whole trading day of exchange and fund files, with the scanhost
configuration naming them, into a folder of its own.

  generate_trading_day.py --out DIR [--date YYYYMMDD] [--size full|small]

DIR/scanhost.ini names every file by its date pattern, relative to DIR (run
the host from DIR with --date); DIR/day/ holds the files, GBK text with CRLF
line ends (the PCF files UTF-8 XML with LF), as the exchanges publish them:

- ETF definition section files, about 20 KB each: the module's six built-in
  funds first, then configured Shanghai funds, one file each;
- Shenzhen fifth-edition PCF files of about 48 KB (96 components);
- a C1 fund parameter file per exchange, new layout, and a C2
  redemption-date file per exchange (the layouts of generate_fund_files.py);
- a Shenzhen cross-market file (funds x records);
- a fund business parameter announcement file, four share classes a record,
  read with the description file the build puts beside the host program.

"full" is a real day's size (800 section files, 400 PCF files, 5000 C1 and
C2 records per exchange, 100 cross-market funds of 300 records, 5000
announcement records); "small" the same day in a few hundred kilobytes, for
archives and quick runs. Every count can be set on its own (--help). The
same arguments always give the same bytes.
"""
import argparse
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_fund_files  # noqa: E402  (the C1 and C2 layouts)

SIZES = {
    "full": {"etf_files": 800, "etf_components": 330, "pcf_files": 400, "pcf_components": 96,
             "c1_records": 5000, "c2_records": 5000, "szks_funds": 100, "szks_records": 300,
             "sfpm_records": 5000},
    "small": {"etf_files": 12, "etf_components": 20, "pcf_files": 6, "pcf_components": 8,
              "c1_records": 40, "c2_records": 30, "szks_funds": 4, "szks_records": 12,
              "sfpm_records": 40},
}

# The first six list entries are the module's built-in funds, found by these
# section names (the Shenzhen ones, 2, 4 and 5, by their FundID).
BUILT_IN = ["ETF50", "ETF180", "ETF100", "ETFHL", "ETFSME", "ETF40"]
SFPM_INSTRUMENTS = 4
PCF_NAMES = ["平安银行", "万  科Ａ", "宁德时代", "五 粮 液", "东方财富", "中兴通讯", "TCL科技",
             "深振业Ａ"]


class Day:
    def __init__(self, out, date):
        self.out = out
        self.date = date
        day = datetime.date(int(date[:4]), int(date[4:6]), int(date[6:]))
        previous = day - datetime.timedelta(days=1)
        while previous.weekday() >= 5:
            previous -= datetime.timedelta(days=1)
        self.previous = previous.strftime("%Y%m%d")
        self.entries = []  # (name, code, exchange type, path pattern); None for a built-in's
        self.bytes = 0

    def write(self, relative, data):
        path = os.path.join(self.out, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.bytes += len(data)

    def dated(self, pattern):
        """The file name of a date pattern on this day."""
        return pattern.replace("YYYYMMDD", self.date).replace("MMDD", self.date[4:])


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


def etf_section_file(day, fund, components):
    code = f"{510000 + fund:06d}"
    section = BUILT_IN[fund] if fund < len(BUILT_IN) else "ETF" + code
    lines = [f"[{section}]"]
    if fund < len(BUILT_IN):
        lines += [f"FundID={code}", f"RecordNum={components}"]
    lines += [f"Fundid1={code}", "CreationRedemptionUnit=900000", "MaxCashRatio=0.50000",
              "Publish=1", "CreationRedemption=1", f"Recordnum={components}",
              "EstimateCashComponent=53348.71", f"TradingDay={day.date}",
              f"PreTradingDay={day.previous}", "CashComponent=53246.71",
              "NAVperCU=2548887.71", "NAV=2.832", "TAGTAG"]
    for i in range(components):
        value = f"{1234.5 * i:12.3f}"
        lines.append(f"{600000 + i:06d}|浦发银行|{100 * (i % 97 + 1):8d}|1|0.10000|{value}|{value}"
                     "|XSHG")
    lines.append("ENDENDEND")
    return section, code, crlf(lines)


def etf_files(day, files, components):
    for fund in range(files):
        section, code, data = etf_section_file(day, fund, components)
        pattern = f"day/sse/etf/etf{fund:04d}_MMDD.txt"
        day.write(day.dated(pattern), data)
        if fund < len(BUILT_IN):
            day.entries.append((None, None, None, pattern))
        else:
            day.entries.append((f"fund{fund}", section, "1", pattern))


def pcf_text(day, code, components):
    x = ['<?xml version="1.0" encoding="UTF-8"?>', '<PCFFile xmlns="http://ts.szse.cn/Fund">']
    header = [("Version", "1.0"), ("SecurityID", code), ("SecurityIDSource", "102"),
              ("Symbol", "深证100ETF示例"), ("FundManagementCompany", "示例基金管理有限公司"),
              ("UnderlyingSecurityID", "399330"), ("UnderlyingSecurityIDSource", "102"),
              ("CreationRedemptionUnit", "700000.00"), ("EstimateCashComponent", "20978.49"),
              ("MaxCashRatio", "0.50000"), ("Publish", "Y"), ("Creation", "Y"),
              ("Redemption", "Y"), ("RecordNum", str(components)),
              ("TotalRecordNum", str(components)), ("TradingDay", day.date),
              ("PreTradingDay", day.previous), ("CashComponent", "20718.49"),
              ("NAVperCU", "2662403.49"), ("NAV", "3.8034"), ("DividendPerCU", "0.00")]
    header += [(limit, "0.00") for limit in
               ["CreationLimit", "RedemptionLimit", "CreationLimitPerUser",
                "RedemptionLimitPerUser", "NetCreationLimit", "NetRedemptionLimit",
                "NetCreationLimitPerUser", "NetRedemptionLimitPerUser"]]
    x += [f"  <{k}>{v}</{k}>" for k, v in header]
    x.append("  <Components>")
    for i in range(components):
        values = [("UnderlyingSecurityID", f"{i * 7 + 1:06d}"),
                  ("UnderlyingSecurityIDSource", "102"),
                  ("UnderlyingSymbol", PCF_NAMES[i % len(PCF_NAMES)]),
                  ("ComponentShare", f"{100 * (i % 97 + 1)}.00"), ("SubstituteFlag", "1"),
                  ("PremiumRatio", "0.34000"), ("CreationCashSubstitute", "0.0000"),
                  ("RedemptionCashSubstitute", "0.0000")]
        x.append("    <Component>")
        x += [f"      <{k}>{v}</{k}>" for k, v in values]
        x.append("    </Component>")
    x += ["  </Components>", "</PCFFile>"]
    return ("\n".join(x) + "\n").encode("utf-8")


def pcf_files(day, files, components):
    for fund in range(files):
        code = f"{159000 + fund:06d}"
        pattern = f"day/szse/pcf/pcf_{code}_YYYYMMDD.xml"
        day.write(day.dated(pattern), pcf_text(day, code, components))
        day.entries.append((f"PCF{code}", code, "<", pattern))


def fund_files(day, c1_records, c2_records):
    generate_fund_files.DAY = day.date
    for exchange, shanghai, c1_type, c2_type in [("sse", True, ":", "C"),
                                                 ("szse", False, ";", "D")]:
        c1 = f"day/{exchange}/c1_YYYYMMDD.txt"
        c2 = f"day/{exchange}/c2_YYYYMMDD.txt"
        lines = generate_fund_files.c1_lines(c1_records, shanghai, True)
        day.write(day.dated(c1), b"\r\n".join(lines) + b"\r\n")
        lines = generate_fund_files.c2_lines(c2_records, shanghai)
        day.write(day.dated(c2), b"\r\n".join(lines) + b"\r\n")
        suffix = "SH" if shanghai else "SZ"
        day.entries.append((f"C1{suffix}", f"C1{suffix}", c1_type, c1))
        day.entries.append((f"C2{suffix}", f"C2{suffix}", c2_type, c2))


def cross_market_file(day, funds, records):
    lines = ["[FILEBEGIN]", "Version=1.0", f"FundNum={funds}", f"TradingDay={day.date}"]
    for f in range(funds):
        lines += ["[FUNDBEGIN]", f"FundID={159900 + f:06d}", "Creation=1", "Redemption=1",
                  f"TotalRecordNum={records}", "CreationRedemptionUnit=1000000",
                  "MaxCashRatio=0.50000", "Publish=1", "EstimateCashComponent=-2418.36",
                  "CashComponent=-1766.08", "NAVperCU=4021378.50", "NAV=4.0214",
                  f"TradingDay={day.date}", f"PreTradingDay={day.previous}",
                  "CreationLimit=1000000000", "RedemptionLimit=1000000000", "[RECORDBEGIN]"]
        for r in range(records):
            if r % 2 == 0:
                lines.append(f"{r + 1}|{600000 + r:06d}|浦发银行|{100 * (r % 90 + 1)}|2|0.10000|"
                             f"{1234.5 * r:.2f}|{1200.25 * r:.2f}|XSHG")
            else:
                lines.append(f"{r + 1}|{1 + r:06d}|平安银行|{100 * (r % 90 + 1)}|1|0.10000|"
                             f"{1234.5 * r:.2f}|{1200.25 * r:.2f}|XSHE")
        lines += ["[RECORDEND]", "[FUNDEND]"]
    lines.append("[FILEEND]")
    pattern = "day/szse/szks_etfYYYYMMDD.txt"
    day.write(day.dated(pattern), crlf(lines))
    day.entries.append(("深圳跨市场ETF", "SZKS", "3", pattern))


def announcement_file(day, records):
    lines = [f"H0100|SFPM01|{day.date}|{records + 2}"]
    for i in range(records):
        code = 502000 + i * 10
        line = f"R0106|{code:06d}|分级{i}|3|{1000 + i % 7}|1|50000|50000| 11 |{SFPM_INSTRUMENTS}"
        for k in range(1, SFPM_INSTRUMENTS + 1):
            line += f"|{code + k:06d}|份额{k}|0.25|11"
        lines.append(line)
    lines.append(f"T0100|{records + 2}")
    pattern = "day/sse/sfpm01MMDD.txt"
    day.write(day.dated(pattern), crlf(lines))
    day.entries.append(("基金业务参数公告", "SFPM01", "9", pattern))


def scanhost_ini(day):
    lines = [f"; A generated trading day, {day.date}: run scanhost from this folder with",
             f"; --date {day.date}. Written by examples/generate_trading_day.py.",
             "[etf]", f"count={len(day.entries)}", "enable_c1new=1"]
    for n, (name, code, kind, pattern) in enumerate(day.entries):
        lines.append(f"etfpath{n}=./{pattern}")
        if name is None:
            continue
        lines += [f"etfname{n}={name}", f"etfcode{n}={code}", f"exchangetype{n}={kind}"]
    lines += ["[miscconfig]", "interval_time=0"]
    # The host reads its configuration as UTF-8 and hands the module GBK.
    with open(os.path.join(day.out, "scanhost.ini"), "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("utf-8"))


def date_argument(text):
    try:
        datetime.datetime.strptime(text, "%Y%m%d")
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a date YYYYMMDD: {text!r}")
    if len(text) != 8:
        raise argparse.ArgumentTypeError(f"not a date YYYYMMDD: {text!r}")
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the folder to write (made if missing)")
    parser.add_argument("--date", type=date_argument, default="20261221")
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    for key in SIZES["full"]:
        parser.add_argument("--" + key.replace("_", "-"), type=int, metavar="N",
                            help=f"instead of the size's count ({SIZES['full'][key]} in full)")
    args = parser.parse_args()
    counts = dict(SIZES[args.size])
    for key in counts:
        value = getattr(args, key)
        if value is not None:
            if value < 0:
                parser.error(f"--{key.replace('_', '-')} must not be negative")
            counts[key] = value
    if counts["etf_files"] < len(BUILT_IN):
        parser.error(f"--etf-files: at least {len(BUILT_IN)} (the built-in funds)")
    if os.path.exists(os.path.join(args.out, "day")):
        parser.error(f"{args.out}/day exists: give a new folder")
    day = Day(args.out, args.date)
    etf_files(day, counts["etf_files"], counts["etf_components"])
    cross_market_file(day, counts["szks_funds"], counts["szks_records"])
    announcement_file(day, counts["sfpm_records"])
    fund_files(day, counts["c1_records"], counts["c2_records"])
    pcf_files(day, counts["pcf_files"], counts["pcf_components"])
    scanhost_ini(day)
    print(f"{len(day.entries)} entries, {day.bytes} bytes of files in {args.out}")


if __name__ == "__main__":
    main()
