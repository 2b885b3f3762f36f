#!/usr/bin/env python3
"""Writes a small archive of three trading days into examples/archive/.

The days are Monday 21 to Wednesday 23 December 2026, made from the files of
the bundled example day (examples/day/): each day's files carry their own
trading day and previous trading day (the C2 files their own date line).
On top of that:

- day 2 (20261222): the basket of the Shanghai fund 510300 changes (one
  component's amount, and one component added), and the Shanghai C2 file
  gives 510000 a new redemption date;
- day 3 (20261223): the 510300 file is missing.

Run it again after changing it; its output is checked in beside
archive.ini, which replays it (scanhost --config archive.ini --date 20261221
--to 20261223, run from examples/).
"""
import datetime
import os
import re
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "day")
OUT = os.path.join(HERE, "archive")
FIRST = datetime.date(2026, 12, 21)
DAYS = 3

# (folder, name with the example day's date in it)
FILES = [
    ("sse", "etf1221.txt"),
    ("sse", "510300_20261221v21.ETF"),
    ("sse", "c2_20261221.txt"),
    ("szse", "sz_etf20261221.txt"),
    ("szse", "c2_20261221.txt"),
]

def dated(data, day, previous):
    """The example day's trading day and previous trading day set to these."""
    for old, new in ((b"20261221", day), (b"20261218", previous)):
        data = data.replace(b"TradingDay=" + old, b"TradingDay=" + new)
        data = data.replace(b" SH " + old, b" SH " + new).replace(b" SZ " + old, b" SZ " + new)
    return data


def day_name(name, day):
    return name.replace("20261221", day.strftime("%Y%m%d")).replace("1221", day.strftime("%m%d"))


def changed_basket(data):
    """510300 on day 2: 600036 holds 2500 instead of 2300, and 600000 joins."""
    text = data.decode("gbk")
    text = text.replace("|    2300|", "|    2500|")
    text = text.replace("Recordnum=3", "Recordnum=4")
    text = text.replace("ENDENDEND", "600000|浦发银行|     500|1|0.10000|0.10000|    5000.000\r\nENDENDEND")
    return text.encode("gbk")


def new_redemption_date(data):
    """510000 on day 2 in the Shanghai C2 file: redeemed from 20261228 on."""
    line = re.compile(rb"(C2000001 +510000 .*?)20261222")
    return line.sub(rb"\g<1>20261228", data, count=1)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    previous = datetime.date(2026, 12, 18)  # the Friday before
    for offset in range(DAYS):
        day = FIRST + datetime.timedelta(days=offset)
        for folder, name in FILES:
            if offset == 2 and name.startswith("510300"):
                continue  # the missing file of day 3
            with open(os.path.join(SOURCE, folder, name), "rb") as f:
                data = dated(f.read(), day.strftime("%Y%m%d").encode(),
                             previous.strftime("%Y%m%d").encode())
            if offset == 1 and name.startswith("510300"):
                data = changed_basket(data)
            if offset == 1 and folder == "sse" and name.startswith("c2_"):
                data = new_redemption_date(data)
            os.makedirs(os.path.join(OUT, folder), exist_ok=True)
            with open(os.path.join(OUT, folder, day_name(name, day)), "wb") as f:
                f.write(data)
        previous = day


if __name__ == "__main__":
    main()
