#!/usr/bin/python3
# Reads a workbook's first sheet back with a spreadsheet reader this project
# did not write, and prints its cells as one JSON list of rows (empty cells
# as null), so a test can compare what a user would see. "comments" prints
# the cell comments instead, as one JSON object (cell name -> text).
#   readback_xlsx.py openpyxl|ssconvert|comments FILE
import csv, json, os, subprocess, sys, tempfile

def with_openpyxl(path):
    import openpyxl
    sheet = openpyxl.load_workbook(path, read_only=True).worksheets[0]
    return [[c for c in row] for row in sheet.iter_rows(values_only=True)]

def with_ssconvert(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'sheet.csv')
        subprocess.run(['ssconvert', '--export-type=Gnumeric_stf:stf_csv', path, out],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, HOME=tmp))
        with open(out, newline='', encoding='utf-8') as f:
            return [[c if c != '' else None for c in row] for row in csv.reader(f)]

def comments(path):
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    return {c.coordinate: c.comment.text for row in sheet.iter_rows() for c in row if c.comment}

rows = {'openpyxl': with_openpyxl, 'ssconvert': with_ssconvert, 'comments': comments}[sys.argv[1]](sys.argv[2])
json.dump(rows, sys.stdout, ensure_ascii=True)
