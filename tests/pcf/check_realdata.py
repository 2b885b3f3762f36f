#!/usr/bin/env python3
"""Loads the real Shenzhen PCF files through the module (one scanhost pass
per trading day) and checks every 112205 field and every 112206 row against
the values read from the same files with ElementTree.

Usage: check_realdata.py HOST MODULE DATA_DIR WORK_DIR
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = "{http://ts.szse.cn/Fund}"
# fund code, entry type code, its type digit
FUNDS = [("159901", "<", "1"), ("159915", "E", "8")]
DAYS = ["20260722", "20260723"]


def atoi(text):
    m = re.match(r"[ \t\n\v\f\r]*([+-]?\d+)", text)
    return int(m.group(1)) if m else 0


def atof(text):
    m = re.match(r"[ \t\n\v\f\r]*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)", text)
    return float(m.group(1)) if m else 0.0


def child_text(element, name):
    child = element.find(NS + name)
    return "" if child is None or child.text is None else child.text


def trimmed(text, width):
    return text.encode("utf-8")[:63].strip(b" ")[: width - 1].decode("utf-8")


def converted(text, width):
    raw = text.encode("utf-8")[:63].decode("utf-8", errors="ignore")
    gbk = raw.encode("gbk").strip(b" ")
    return gbk[: width - 1].decode("gbk", errors="ignore")


def as_is(text, width):
    return text.encode("utf-8")[: width - 1].decode("utf-8")


def expected_messages(path, type_digit):
    root = ET.parse(path).getroot()
    h = {name: trimmed(child_text(root, name), width) for name, width in [
        ("SecurityID", 16), ("CreationRedemptionUnit", 32), ("EstimateCashComponent", 16),
        ("MaxCashRatio", 16), ("Publish", 8), ("Creation", 8), ("Redemption", 8),
        ("RecordNum", 8), ("TotalRecordNum", 8), ("TradingDay", 16), ("PreTradingDay", 16),
        ("CashComponent", 16), ("NAVperCU", 16), ("NAV", 16), ("CreationLimit", 32),
        ("RedemptionLimit", 32)]}
    creation, redemption = h["Creation"][:1] == "Y", h["Redemption"][:1] == "Y"
    status = "1" if creation and redemption else "2" if creation else "3" if redemption else "0"
    channel = "1" if type_digit == "3" else "0"
    info = ["2", h["SecurityID"], channel, atoi(h["CreationRedemptionUnit"]),
            atof(h["EstimateCashComponent"]), h["MaxCashRatio"], status,
            atoi(h["TotalRecordNum"]), 1 if h["Publish"][:1] == "Y" else 0,
            atoi(h["TradingDay"]), atoi(h["PreTradingDay"]), atof(h["CashComponent"]),
            atof(h["NAVperCU"]), atof(h["NAV"]), str(atoi(h["RecordNum"])), type_digit,
            h["CreationLimit"], h["RedemptionLimit"]]
    total = atoi(h["TotalRecordNum"])
    rows = []
    elements = list(root.find(NS + "Components"))
    for element in elements[:total]:
        source = as_is(child_text(element, "UnderlyingSecurityIDSource"), 8)
        flag = as_is(child_text(element, "SubstituteFlag"), 8)
        market = {"101": "XSHG", "102": "XSHE", "103": "XHKG"}.get(source[:3], "")
        if not market and type_digit == "8" and source[:4] == "9999":
            market = "9999"
        discount = as_is(child_text(element, "DiscountRatio"), 16)
        rows.append([as_is(child_text(element, "UnderlyingSecurityID"), 16),
                     converted(child_text(element, "UnderlyingSymbol"), 48),
                     as_is(child_text(element, "ComponentShare"), 18), flag,
                     as_is(child_text(element, "PremiumRatio"), 16),
                     as_is(child_text(element, "CreationCashSubstitute"), 32),
                     as_is(child_text(element, "RedemptionCashSubstitute"), 32), market,
                     discount if source[:3] != "102" and flag == "1" else ""])
    rows += [[""] * 9] * (total - len(rows))
    rows.append(["delete"] + [""] * 8)
    return info, rows, len(elements)


def run_day(host, module, data_dir, work, day):
    ini = os.path.join(work, f"pcf_{day}.ini")
    with open(ini, "w", encoding="utf-8") as f:
        f.write(f"[etf]\ncount={6 + len(FUNDS)}\n")
        for i, (code, type_code, _) in enumerate(FUNDS, start=6):
            f.write(f"etfname{i}=pcf{code}\netfcode{i}={code}\nexchangetype{i}={type_code}\n")
            f.write(f"etfpath{i}={data_dir}/pcf_{code}_YYYYMMDD.xml\n")
    out = os.path.join(work, f"pcf_{day}.jsonl")
    with open(os.path.join(work, f"pcf_{day}.stderr"), "wb") as err:
        subprocess.run([host, "--module", module, "--config", ini, "--date", day, "--passes",
                        "1", "--out", out, "--log", os.path.join(work, f"pcf_{day}.log")],
                       stderr=err, check=True)
    with open(out, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def close(a, b):
    if isinstance(b, float):
        return isinstance(a, (int, float)) and abs(a - b) <= 1e-9 * max(1.0, abs(b))
    return a == b


def main():
    host, module, data_dir, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    failures = 0
    for day in DAYS:
        messages = [m for m in run_day(host, module, data_dir, work, day)
                    if m["function"] in (112205, 112206)]
        by_code = {}
        for m in messages:
            row = m["data"]["rows"][0]
            by_code.setdefault(row[1], []).append(m)
        for code, _, digit in FUNDS:
            info, rows, elements = expected_messages(f"{data_dir}/pcf_{code}_{day}.xml", digit)
            got = by_code.get(code, [])
            if [m["function"] for m in got] != [112205, 112206]:
                print(f"{day} {code}: messages {[m['function'] for m in got]}")
                failures += 1
                continue
            row = got[0]["data"]["rows"][0]
            for i, (a, b) in enumerate(zip(row, info)):
                if not close(a, b):
                    name = got[0]["data"]["columns"][i]["name"]
                    print(f"{day} {code} 112205 {name}: got {a!r}, file {b!r}")
                    failures += 1
            envelope = got[1]["data"]["rows"][0]
            published = envelope[3]["rows"]
            if len(published) != len(rows):
                print(f"{day} {code}: {len(published)} rows, expected {len(rows)}")
                failures += 1
            for n, (a, b) in enumerate(zip(published, rows)):
                if a != b:
                    print(f"{day} {code} row {n}: got {a}, file {b}")
                    failures += 1
            print(f"{day} {code}: {len(info)} fields, {len(published)} rows "
                  f"({elements} components) checked")
    if failures:
        print(f"{failures} differences")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
