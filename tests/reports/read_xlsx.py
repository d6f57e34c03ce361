#!/usr/bin/python3
"""Prints what an .xlsx holds as JSON, read by openpyxl: the sheet names and, for the
first sheet, every cell with its type and look, and the column widths."""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter

book = openpyxl.load_workbook(sys.argv[1])
ws = book.worksheets[0]
def rgb(color):
    """The colour as AARRGGBB, or None for a theme or indexed colour."""
    if color is None or color.type != "rgb" or not isinstance(color.rgb, str):
        return None
    return color.rgb


rows = []
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    cells = []
    for c in row:
        cells.append({
            "value": c.value,
            "type": c.data_type,
            "fill": rgb(c.fill.fgColor) if c.fill.fill_type == "solid" else None,
            "font": rgb(c.font.color),
            "size": c.font.sz,
            "align": c.alignment.horizontal,
            "format": c.number_format,
        })
    rows.append(cells)
widths = {}
for i in range(1, ws.max_column + 1):
    letter = get_column_letter(i)
    dim = ws.column_dimensions.get(letter)
    widths[letter] = dim.width if dim is not None else None
print(json.dumps({"sheets": book.sheetnames, "rows": rows, "widths": widths,
                  "maxRow": ws.max_row, "maxColumn": ws.max_column}, ensure_ascii=False))
