#!/usr/bin/env python3
"""The yearly quotes import as a pandas user would write it: the exchange's fixed-width file
read with read_fwf, one row per ticker and day (mean of the lines' average prices, the last
line's last price, the period labels) and the rows written to SQLite with to_sql.

    python3 bench/pandas_import.py FILE DB

import_bench runs it next to the import when pandas is importable. pandas is not among the
build's packages; install it with `apt-get install python3-pandas`.
"""
import sqlite3
import sys

import pandas as pd


def main():
    path, db = sys.argv[1], sys.argv[2]
    # 1-based positions of the quote line (type 01): date 3-10, ticker 13-24, short name 28-39,
    # average price 96-108, last price 109-121 (two implied decimals).
    columns = [(0, 2), (2, 6), (6, 8), (8, 10), (12, 24), (27, 39), (95, 108), (108, 121)]
    names = ["TIPREG", "ANETLBOV", "MEETLBOV", "DIETLBOV", "CDNEGOPAPEL", "NMEMIPAPEL",
             "PREMED", "PREULT"]
    df = pd.read_fwf(path, colspecs=columns, names=names, header=None, dtype=str,
                     encoding="cp1252")
    df = df[df["TIPREG"] == "01"].drop(columns="TIPREG")
    df["CDNEGOPAPEL"] = df["CDNEGOPAPEL"].str.strip()
    df["PREMED"] = pd.to_numeric(df["PREMED"]) / 100
    df["PREULT"] = pd.to_numeric(df["PREULT"]) / 100
    df["KEY"] = df["CDNEGOPAPEL"].str.upper()

    quotes = (df.groupby(["ANETLBOV", "MEETLBOV", "DIETLBOV", "KEY"], sort=False)
                .agg(CDNEGOPAPEL=("CDNEGOPAPEL", "first"), NMEMIPAPEL=("NMEMIPAPEL", "first"),
                     VRMEDPAPEL=("PREMED", "mean"), VRULTPAPEL=("PREULT", "last"))
                .reset_index()
                .drop(columns="KEY"))
    month = pd.to_numeric(quotes["MEETLBOV"])
    quotes["BIETLBOV"] = ((month - 1) // 2 + 1).astype(str) + "\u00b0Bim"
    quotes["SEETLBOV"] = ((month - 1) // 6 + 1).astype(str) + "\u00b0Sem"
    quotes["TRETLBOV"] = ((month - 1) // 3 + 1).astype(str) + "\u00b0Tri"

    with sqlite3.connect(db) as con:
        quotes.to_sql("quotes", con, if_exists="replace", index=False, chunksize=1000)
    print(f"{len(df)} quote lines, {len(quotes)} rows")


if __name__ == "__main__":
    main()
