#!/usr/bin/env python3
"""Writes the Shenzhen cross-market ETF file of the example day (21 December 2026)
into examples/day/szse/: GBK text with CRLF line ends, as the exchange publishes it.

Thirty funds with Shanghai (XSHG) and Shenzhen (XSHE) components. The quirks
that real files show are kept on purpose: a key written after its fund's
[FUNDEND], a block closed by [FUNDEND] without [RECORDEND], empty lines and
a line of spaces inside blocks, a market code padded with spaces, and one
broad fund of 1100 records (its message carries the first 1000). Run it
again after changing it; its output is checked in.
"""
import os

DAY = "20261221"
PREVIOUS = "20261218"
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "day", "szse", f"szks_etf{DAY}.txt")

SH = [("600000", "浦发银行"), ("600009", "上海机场"), ("600016", "民生银行"),
      ("600028", "中国石化"), ("600030", "中信证券"), ("600031", "三一重工"),
      ("600036", "招商银行"), ("600048", "保利发展"), ("600050", "中国联通"),
      ("600104", "上汽集团"), ("600276", "恒瑞医药"), ("600309", "万华化学"),
      ("600519", "贵州茅台"), ("600585", "海螺水泥"), ("600690", "海尔智家"),
      ("600887", "伊利股份"), ("600900", "长江电力"), ("601012", "隆基绿能"),
      ("601166", "兴业银行"), ("601318", "中国平安"), ("601398", "工商银行"),
      ("601888", "中国中免"), ("603259", "药明康德"), ("603288", "海天味业")]
SZ = [("000001", "平安银行"), ("000002", "万  科Ａ"), ("000063", "中兴通讯"),
      ("000333", "美的集团"), ("000538", "云南白药"), ("000568", "泸州老窖"),
      ("000651", "格力电器"), ("000725", "京东方Ａ"), ("000858", "五 粮 液"),
      ("002007", "华兰生物"), ("002142", "宁波银行"), ("002230", "科大讯飞"),
      ("002304", "洋河股份"), ("002415", "海康威视"), ("002475", "立讯精密"),
      ("002594", "比亚迪"), ("300014", "亿纬锂能"), ("300015", "爱尔眼科"),
      ("300059", "东方财富"), ("300124", "汇川技术"), ("300750", "宁德时代")]

# (code, name, records, creation, redemption)
FUNDS = [("159919", "沪深300ETF", 40, "1", "1"), ("159922", "中证500ETF", 45, "1", "1"),
         ("159925", "沪深300ETF南方", 40, "1", "1"), ("159927", "央企ETF", 30, "1", "0"),
         ("159929", "医药ETF", 28, "1", "1"), ("159930", "能源ETF", 22, "1", "1"),
         ("159931", "金融ETF", 26, "0", "1"), ("159933", "金地ETF", 24, "1", "1"),
         ("159935", "景顺中证500", 1100, "1", "1"), ("159936", "可选消费", 25, "1", "1"),
         ("159938", "医药卫生", 30, "1", "1"), ("159939", "信息技术", 32, "1", "1"),
         ("159940", "全指金融", 27, "1", "1"), ("159945", "能源ETF基金", 20, "1", "1"),
         ("159948", "创业板ETF", 35, "1", "1"), ("159949", "创业板50", 50, "1", "1"),
         ("159952", "创业ETF", 30, "1", "1"), ("159955", "创业板E", 30, "1", "1"),
         ("159958", "创业板ETF工银", 30, "1", "1"), ("159959", "央企结构", 33, "1", "1"),
         ("159964", "创业板ETF平安", 30, "0", "0"), ("159965", "央视50", 50, "1", "1"),
         ("159966", "创业板价值", 38, "1", "1"), ("159967", "创业板成长", 38, "1", "1"),
         ("159968", "中证500华夏", 45, "1", "1"), ("159977", "创业板ETF天弘", 30, "1", "1"),
         ("159982", "中证500ETF鹏华", 45, "1", "1"), ("159995", "芯片ETF", 30, "1", "1"),
         ("159996", "家电ETF", 24, "1", "1"), ("159998", "计算机ETF", 30, "1", "1")]


def records(fund, count):
    """Component record lines: Shanghai components must be substituted by
    cash (flag 2, with replace balances), Shenzhen ones may be (flag 1)."""
    rows = []
    for i in range(count):
        sh = (i + fund) % 2 == 0
        pool = SH if sh else SZ
        code, name = pool[(i * 7 + fund) % len(pool)]
        if count > len(SH) + len(SZ):  # the broad fund lists codes beyond the pools
            code = f"{(600000 if sh else 1) + i * 3:06d}"
        amount = 100 * (1 + (i * 13 + fund) % 90)
        if sh:
            balance = f"{amount * (10 + (i % 37)) * 1.1:.2f}"
            # The redeem balance is left empty on every fifth row: the
            # redeem column then repeats the creation balance.
            redeem = "" if i % 5 == 0 else f"{amount * (10 + (i % 37)):.2f}"
            rows.append(f"{i + 1}|{code}|{name}|{amount}|2|0.10000|{balance}|{redeem}|XSHG")
        else:
            market = " XSHE " if i % 9 == 4 else "XSHE"
            rows.append(f"{i + 1}|{code}|{name}|{amount}|1|0.10000|||{market}")
    return rows


def main():
    lines = ["[FILEBEGIN]", "Version=1.0", f"FundNum={len(FUNDS)}", f"TradingDay={DAY}",
             "CreationDate=" + DAY]
    for f, (code, name, count, creation, redemption) in enumerate(FUNDS):
        unit = 1000000 if count < 100 else 2000000
        nav = 1.0 + (f * 0.173) % 4
        cash = -2418.36 + f * 513.07
        lines += ["[FUNDBEGIN]", f"FundID={code}", f"Symbol={name}", f"Creation={creation}",
                  f"Redemption={redemption}", f"TotalRecordNum={count}",
                  f"CreationRedemptionUnit={unit}", "MaxCashRatio=0.50000", "Publish=1",
                  f"EstimateCashComponent={cash:.2f}", f"CashComponent={cash - 117.4:.2f}",
                  f"NAVperCU={nav * unit:.2f}", f"NAV={nav:.4f}", f"TradingDay={DAY}",
                  "CreationLimit=1000000000", "RedemptionLimit=1000000000"]
        if code != "159927":
            lines.append(f"PreTradingDay={PREVIOUS}")
        body = records(f, count)
        if code == "159929":
            body[3:3] = [""]           # an empty line: no row
            body[10:10] = ["", ""]
        if code == "159933":
            body[5:5] = ["   "]        # a line of spaces: a row of empty values
        lines += ["[RECORDBEGIN]"] + body
        if code != "159945":           # this block ends at [FUNDEND] alone
            lines.append("[RECORDEND]")
        lines.append("[FUNDEND]")
        if code == "159927":           # written after its fund's end: still its key
            lines.append(f"PreTradingDay={PREVIOUS}")
    lines.append("[FILEEND]")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("gbk"))


if __name__ == "__main__":
    main()
