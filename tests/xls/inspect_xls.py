#!/usr/bin/python3
"""Reads an .xls file with two readers this project did not write, xlrd and
LibreOffice (through UNO), and prints what each saw as one JSON object.

usage: inspect_xls.py FILE.xls [--libreoffice]
Rows and columns are numbered from 1. LibreOffice lengths are in 1/100 mm; each
row's "optimal" is the height LibreOffice itself would give it, never below "floor",
the height it gives an empty row.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

import xlrd
import xlrd.compdoc


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from('<HH', stream, pos)
        yield rid, stream[pos + 4:pos + 4 + size]
        pos += 4 + size


def read_xlrd(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    cells = {}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            xf = book.xf_list[sheet.cell_xf_index(r, c)]
            font = book.font_list[xf.font_index]
            b = xf.border
            cells[f'{r + 1},{c + 1}'] = {
                'text': sheet.cell_value(r, c),
                'font': font.name, 'height': font.height, 'bold': font.bold,
                'halign': xf.alignment.hor_align, 'valign': xf.alignment.vert_align,
                'wrap': xf.alignment.text_wrapped,
                'borders': [b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style],
            }
    data = open(path, 'rb').read()
    stream = xlrd.compdoc.CompDoc(data).get_named_stream('Workbook')
    setup, margins, sheet_records = {}, {}, False
    names = {0x26: 'left', 0x27: 'right', 0x28: 'top', 0x29: 'bottom'}
    for rid, body in records(stream):
        if rid == 0x0809:
            sheet_records = struct.unpack_from('<H', body, 2)[0] == 0x10
        if not sheet_records:
            continue
        if rid in names:
            margins[names[rid]] = struct.unpack('<d', body)[0]
        if rid == 0x00A1:
            paper, scale, _, _, _, flags, _, _, hdr, ftr, copies = struct.unpack('<HHHHHHHHddH', body)
            setup = {'paper': paper, 'scale': scale, 'landscape': not flags & 2, 'no_pls': bool(flags & 4),
                     'no_orient': bool(flags & 0x40), 'header': hdr, 'footer': ftr, 'copies': copies}
    return {
        'sheets': book.sheet_names(),
        'cells': cells,
        'merges': [[rlo + 1, clo + 1, rhi, chi] for rlo, rhi, clo, chi in sheet.merged_cells],
        'columns': {str(c + 1): info.width for c, info in sheet.colinfo_map.items()},
        'rows': {str(r + 1): {'height': info.height, 'custom': info.height_mismatch}
                 for r, info in sheet.rowinfo_map.items()},
        'setup': setup,
        'margins': margins,
    }


def read_libreoffice(path):
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException

    profile = tempfile.mkdtemp(prefix='lo-profile-')
    pipe = f'ardvion_inspect_{os.getpid()}'
    office = subprocess.Popen(['soffice', f'-env:UserInstallation=file://{profile}', '--headless', '--invisible',
                               '--norestore', f'--accept=pipe,name={pipe};urp;'],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        while True:
            try:
                context = resolver.resolve(f'uno:pipe,name={pipe};urp;StarOffice.ComponentContext')
                break
            except NoConnectException:
                if office.poll() is not None:
                    raise RuntimeError('LibreOffice ended before it answered')
                time.sleep(0.2)
        desktop = context.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', context)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), '_blank', 0,
                                           (PropertyValue(Name='Hidden', Value=True),))
        sheet = doc.Sheets.getByIndex(0)
        used = sheet.createCursor()
        used.gotoEndOfUsedArea(False)
        last_row, last_col = used.RangeAddress.EndRow, used.RangeAddress.EndColumn
        cells, merges = {}, []
        for r in range(last_row + 1):
            for c in range(last_col + 1):
                cell = sheet.getCellByPosition(c, r)
                cells[f'{r + 1},{c + 1}'] = {
                    'text': cell.String, 'font': cell.CharFontName, 'height': cell.CharHeight,
                    'bold': cell.CharWeight >= 150, 'wrap': cell.IsTextWrapped,
                    'halign': cell.HoriJustify.value, 'valign': cell.getPropertyValue('VertJustify'),
                    'borders': [cell.LeftBorder.OuterLineWidth, cell.RightBorder.OuterLineWidth,
                                cell.TopBorder.OuterLineWidth, cell.BottomBorder.OuterLineWidth],
                }
                cursor = sheet.createCursorByRange(cell)
                cursor.collapseToMergedArea()
                a = cursor.RangeAddress
                if (a.EndRow, a.EndColumn) != (a.StartRow, a.StartColumn) and (a.StartRow, a.StartColumn) == (r, c):
                    merges.append([r + 1, c + 1, a.EndRow + 1, a.EndColumn + 1])
        # LibreOffice never fits a row below its standard height (that of an empty
        # row); a row whose texts need less shows that floor as its optimum.
        empty = sheet.Rows.getByIndex(last_row + 3)
        empty.OptimalHeight = True
        floor = empty.Height
        rows = {}
        for r in range(last_row + 1):
            row = sheet.Rows.getByIndex(r)
            height = row.Height
            row.OptimalHeight = True
            rows[str(r + 1)] = {'height': height, 'optimal': row.Height, 'floor': floor}
        columns = {str(c + 1): sheet.Columns.getByIndex(c).Width for c in range(last_col + 1)}
        style = doc.StyleFamilies.getByName('PageStyles').getByName(sheet.PageStyle)
        page = {'landscape': style.IsLandscape, 'scale': style.PageScale, 'left': style.LeftMargin,
                'right': style.RightMargin, 'top': style.TopMargin, 'bottom': style.BottomMargin}
        result = {'sheets': list(doc.Sheets.ElementNames), 'cells': cells, 'merges': merges, 'rows': rows,
                  'columns': columns, 'page': page}
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass
        return result
    finally:
        try:
            office.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office.kill()
        subprocess.run(['rm', '-rf', profile])


def main():
    path = sys.argv[1]
    result = {'xlrd': read_xlrd(path)}
    if '--libreoffice' in sys.argv[2:]:
        result['libreoffice'] = read_libreoffice(path)
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main()
