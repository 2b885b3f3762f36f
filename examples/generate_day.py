#!/usr/bin/env python3
"""Writes the bundled example trading day (21 December 2026) into examples/day/.

The files are what the exchanges publish for the day: GBK text with CRLF line
ends. Run it again after changing it; its output is checked in so that the
example needs nothing but the build.
"""
import os

DAY = "20261221"
PREVIOUS = "20261218"
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "day")

SH_NAMES = ["浦发银行", "白云机场", "东风汽车", "中国国贸", "首创环保", "上海机场", "包钢股份",
            "华能国际", "皖通高速", "华夏银行", "民生银行", "日照港", "上港集团", "宝钢股份",
            "中原高速", "上海电力", "山东钢铁", "浙能电力", "中国石化", "南方航空", "中信证券",
            "三一重工", "福建高速", "楚天高速", "招商银行", "歌华有线", "中国联通", "华电国际"]
SZ_NAMES = ["平安银行", "万  科Ａ", "国华网安", "深振业Ａ", "全新好", "神州高铁", "中国宝安",
            "美丽生态", "深物业A", "南 玻Ａ", "沙河股份", "深康佳Ａ", "五 粮 液", "泸州老窖"]


def write(name, lines):
    path = os.path.join(OUT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))


def sh_header(code, unit, records, cash, nav, flag="1"):
    return [f"Fundid1={code}", f"CreationRedemptionUnit={unit}", "MaxCashRatio=0.50000",
            "Publish=1", f"CreationRedemption={flag}", f"Recordnum={records}",
            f"EstimateCashComponent={cash:.2f}", f"TradingDay={DAY}",
            f"PreTradingDay={PREVIOUS}", f"CashComponent={cash - 102:.2f}",
            f"NAVperCU={nav * unit:.2f}", f"NAV={nav:.4f}"]


def sh_section_rows(first_code, count):
    rows = []
    for i in range(count):
        code = first_code + i * 3
        name = SH_NAMES[i % len(SH_NAMES)]
        amount = 100 * (3 + (i * 7) % 120)
        rows.append(f"{code}|{name}|{amount:8d}|1|0.10000|            |")
    return rows


def v21_rows(first_code, count):
    rows = []
    for i in range(count):
        code = first_code + i
        name = SH_NAMES[i % len(SH_NAMES)]
        amount = 100 * (1 + (i * 11) % 90)
        flag = "1" if i % 10 else "2"
        rows.append(f"{code}|{name}|{amount:8d}|{flag}|0.10000|0.10000|{amount * 9.87:12.3f}")
    return rows


def shanghai_sections():
    lines = []
    for section, code, unit, count, nav in [("ETF50", "510050", 900000, 50, 3.012),
                                             ("ETF180", "510180", 1000000, 60, 4.305),
                                             ("ETFHL", "510880", 500000, 30, 2.978),
                                             ("ETF绝对价值", "510030", 500000, 20, 1.052)]:
        rows = sh_section_rows(600000, count)
        lines += [f"[{section}]"] + sh_header(code, unit, count, 18812.64, nav)
        lines += ["TAGTAG"] + rows + ["ENDENDEND"]
    # A money-market fund: a single cash row with flag 6.
    lines += ["[ETFHB]"] + sh_header("511990", 1, 1, 0.0, 100.0, flag="3")
    lines += ["TAGTAG", "SSXJ  |现金    |       0|6|0.00000|            |", "ENDENDEND"]
    write(f"sse/etf{DAY[4:]}.txt", lines)


def shanghai_v21():
    # A broad basket that exceeds the 1000 lines a component message carries.
    write(f"sse/510500_{DAY}v21.ETF",
          sh_header("510500", 1000000, 1200, -8775.01, 7.218) + ["TAGTAG"]
          + v21_rows(600000, 1200) + ["ENDENDEND"])
    write(f"sse/510300_{DAY}v21.ETF",
          sh_header("510300", 900000, 3, 3548.71, 4.012) + ["TAGTAG",
          "600519|贵州茅台|     100|1|0.10000|0.10000|  171238.000",
          "601318|中国平安|    1200|1|0.10000|0.10000|   58836.000",
          "600036|招商银行|    2300|2|0.10000|0.10000|   83260.000", "ENDENDEND"])


def shenzhen_sections():
    lines = []
    for section, code, count, fund_type in [("ETF100", "159901", 40, "1"),
                                            ("ETFSME", "159902", 30, "1"),
                                            ("ETF40", "159903", 40, "1"),
                                            ("ETF159919", "159919", 12, "3")]:
        lines += [f"[{section}]", f"FundID={code}", "Creation=1", "Redemption=1",
                  f"Type={fund_type}", "CreationRedemptionUnit=1800000", "MaxCashRatio=0.40000",
                  "Publish=1", f"RecordNum={count}", f"TotalRecordNum={count}",
                  "EstimateCashComponent=-2418.36", f"TradingDay={DAY}",
                  f"PreTradingDay={PREVIOUS}", "CashComponent=-1766.08", "NAVperCU=9372814.20",
                  "NAV=5.2071", "CreationLimit=900000000", "RedemptionLimit=900000000", "TAGTAG"]
        for i in range(count):
            name = SZ_NAMES[i % len(SZ_NAMES)]
            amount = 100 * (2 + (i * 13) % 70)
            market = "" if i % 4 == 0 else " XSHE "
            lines.append(f"{i * 7 + 1:06d}|{name}|{amount}|2|0.15000|0.15000|{amount * 12.5:.2f}|{market}")
        lines.append("ENDENDEND")
    write(f"szse/sz_etf{DAY}.txt", lines)


# The fund business parameter announcement file: merge-and-split funds
# ("R0106", share classes as a repeating group counted by NoInstruments)
# among records of other kinds, read through the description file
# examples/host/sfpm01MMDD.xml.
def announcement():
    records = [
        # Two classes; the fund's status keeps its spaces, a name is trimmed.
        "R0106|502000| 中证500分级 |3|1000|1|50000|50000| 11 |2|"
        "502001|中证500A|0.50| 11|502002|中证500B|0.50|11 ",
        "R0105|501018|南方原油LOF|1|1",
        # Three classes.
        "R0106|502010|证券分级|3|2|1|20000|20000|11|3|"
        "502011|证券A|0.40|11|502012|证券B|0.40|11|502013|证券C|0.20|10",
        # One class.
        "R0106|502020|国企改革分级|3|2|1|10000|10000|01|1|502021|国企改革A|1.00|01",
        "R0105|501029|红利LOF|1|0",
        # No class published today.
        "R0106|502030|军工分级|3|2|1|10000|10000|00|0",
        # No NoInstruments field at all: the line ends with the status.
        "R0106|502040|医药分级|3|2|1|10000|10000|10",
    ]
    lines = [f"H0100|SFPM01|{DAY}|{len(records) + 2}"] + records + [f"T0100|{len(records) + 2}"]
    write(f"sse/sfpm01{DAY[4:]}.txt", lines)


# Shenzhen fifth-edition PCF files: one UTF-8 XML file per fund, LF line ends.
PCF_FUNDS = [
    # code, name, creation, redemption, components (code, source, name, flag, discount)
    ("159915", "创业板ETF易方达", "Y", "Y",
     [("300750", "102", "宁德时代", "1", ""), ("300059", "102", "东方财富", "1", ""),
      ("000002", "102", "万  科Ａ", "2", ""), ("000858", "102", "五 粮 液", "1", "")]),
    ("159925", "沪深300ETF示例", "Y", "N",
     [("600519", "101", "贵州茅台", "1", "0.10000"), ("601318", "101", "中国平安", "2", "0.10000"),
      ("000001", "102", "平安银行", "1", "0.10000")]),
    ("159920", "恒生ETF华夏", "N", "Y",
     [("00700", "103", "腾讯控股", "3", ""), ("09988", "103", "阿里巴巴－ＳＷ", "3", ""),
      ("159900", "9999", "港币现金", "2", "")]),
]


def pcf_files():
    for code, name, creation, redemption, components in PCF_FUNDS:
        x = ['<?xml version="1.0" encoding="UTF-8"?>', '<PCFFile xmlns="http://ts.szse.cn/Fund">']
        header = [("Version", "1.0"), ("SecurityID", code), ("SecurityIDSource", "102"),
                  ("Symbol", name), ("FundManagementCompany", "示例基金管理有限公司"),
                  ("UnderlyingSecurityID", "399006"), ("UnderlyingSecurityIDSource", "102"),
                  ("CreationRedemptionUnit", "1000000.00"), ("EstimateCashComponent", "-2418.36"),
                  ("MaxCashRatio", "0.50000"), ("Publish", "Y"), ("Creation", creation),
                  ("Redemption", redemption), ("RecordNum", str(len(components))),
                  ("TotalRecordNum", str(len(components))), ("TradingDay", DAY),
                  ("PreTradingDay", PREVIOUS), ("CashComponent", "-1766.08"),
                  ("NAVperCU", "2662403.49"), ("NAV", "2.6624"), ("DividendPerCU", "0.00"),
                  ("CreationLimit", "0.00"), ("RedemptionLimit", "900000000.00")]
        x += [f"  <{k}>{v}</{k}>" for k, v in header]
        x.append("  <Components>")
        for i, (ccode, source, cname, flag, discount) in enumerate(components):
            x.append("    <Component>")
            values = [("UnderlyingSecurityID", ccode), ("UnderlyingSecurityIDSource", source),
                      ("UnderlyingSymbol", cname), ("ComponentShare", f"{(i + 1) * 300}.00"),
                      ("SubstituteFlag", flag), ("PremiumRatio", "0.10000"),
                      ("CreationCashSubstitute", f"{(i + 1) * 1250.5:.4f}" if flag != "1" else "0.0000"),
                      ("RedemptionCashSubstitute", "0.0000")]
            if discount:
                values.append(("DiscountRatio", discount))
            x += [f"      <{k}>{v}</{k}>" for k, v in values]
            x.append("    </Component>")
        x += ["  </Components>", "</PCFFile>"]
        path = os.path.join(OUT, f"szse/pcf_{code}_{DAY}.xml")
        with open(path, "wb") as f:
            f.write(("\n".join(x) + "\n").encode("utf-8"))


if __name__ == "__main__":
    shanghai_sections()
    shanghai_v21()
    shenzhen_sections()
    announcement()
    pcf_files()
