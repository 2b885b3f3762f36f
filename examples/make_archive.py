#!/usr/bin/env python3
"""Writes a small archive of three trading days into examples/archive/.

The days are Monday 21 to Wednesday 23 December 2026, each written by the
day generator (generate_trading_day.py) at a few files' size: the six
built-in funds and one more Shanghai fund (510006), one file each, and the
C1 and C2 files of both exchanges. On top of that:

- day 2 (20261222): the basket of 510006 changes (600002 holds 350 instead
  of 300, and 600004 joins), and the Shanghai C2 file gives its first fund
  a new redemption date;
- day 3 (20261223): the 510006 file is missing.

archive/scanhost.ini names the files by their date patterns; replay the
three days from that folder with
  scanhost --config scanhost.ini --date 20261221 --to 20261223
Run this again after changing it: its output is checked in.
"""
import datetime
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate_trading_day as generator  # noqa: E402

OUT = os.path.join(HERE, "archive")
FIRST = datetime.date(2026, 12, 21)
DAYS = 3
ETF_FILES = 7  # the six built-in funds and 510006
COMPONENTS = 4
FUND_RECORDS = 6  # C1 and C2 records per exchange
CHANGED_FUND = 6  # 510006, the first fund after the built-in ones


def changed_basket(data):
    text = data.decode("gbk")
    text = text.replace("600002|浦发银行|     300|", "600002|浦发银行|     350|")
    text = text.replace(f"Recordnum={COMPONENTS}", f"Recordnum={COMPONENTS + 1}")
    added = "600004|浦发银行|     500|1|0.10000|    4938.000|    4938.000|XSHG"
    text = text.replace("ENDENDEND", added + "\r\nENDENDEND")
    return text.encode("gbk")


def new_redemption_date(data):
    """The first record of the Shanghai C2 file: redeemed from 20261228 on."""
    return re.sub(rb"(?m)^(C2000001 .*)20261222", rb"\g<1>20261228", data, count=1)


def path_of(day, entry):
    return os.path.join(OUT, day.dated(day.entries[entry][3]))


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    for offset in range(DAYS):
        day = generator.Day(OUT, (FIRST + datetime.timedelta(days=offset)).strftime("%Y%m%d"))
        generator.etf_files(day, ETF_FILES, COMPONENTS)
        generator.fund_files(day, FUND_RECORDS, FUND_RECORDS)
        fund_file = path_of(day, CHANGED_FUND)
        if offset == 0:
            generator.scanhost_ini(day)  # the same patterns every day
            ini = os.path.join(OUT, "scanhost.ini")
            with open(ini, "rb") as f:
                lines = f.read().split(b"\n")
            header = [b"; Three archived days, 21 to 23 December 2026 (examples/make_archive.py):",
                      b"; scanhost --config scanhost.ini --date 20261221 --to 20261223, from here."]
            with open(ini, "wb") as f:
                f.write(b"\n".join(header + lines[2:]))
        elif offset == 1:
            with open(fund_file, "rb") as f:
                data = changed_basket(f.read())
            with open(fund_file, "wb") as f:
                f.write(data)
            c2 = path_of(day, [e[2] for e in day.entries].index("C"))
            with open(c2, "rb") as f:
                data = new_redemption_date(f.read())
            with open(c2, "wb") as f:
                f.write(data)
        else:
            os.remove(fund_file)


if __name__ == "__main__":
    main()
