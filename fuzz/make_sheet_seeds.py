#!/usr/bin/python3
# Writes the .xlsx seeds of the sheet fuzz target that reach the package's paths:
# relationships with relative, absolute, dotted and escaping targets, content types,
# the package relationships, styles with date formats, shared and inline strings, and
# the markup the sheet's scanner meets (entities, character data, comments, processing
# instructions, prefixed names, self-closing cells and rows, cells without references),
# ISO dates (t="d"), a hidden first sheet beside the active one, a cell with many
# attributes, character references padded with zeros and number formats that are no dates
# though they hold date letters.
#   fuzz/make_sheet_seeds.py fuzz/corpus/sheet
import os
import sys
import zipfile

NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PR = 'http://schemas.openxmlformats.org/package/2006/relationships'
CT = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
      'package/2006/content-types"><Default Extension="rels" ContentType="application/'
      'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
      'ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="'
      'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/'
      'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
ROOT_RELS = ('<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
             'Target="xl/workbook.xml"/></Relationships>' % (PR, R))
WORKBOOK = ('<workbook xmlns="%s" xmlns:r="%s"><workbookPr/><bookViews><workbookView '
            'activeTab="0"/></bookViews><sheets><sheet name="s" sheetId="1" r:id="rId1"/>'
            '</sheets></workbook>' % (NS, R))
STYLES = ('<styleSheet xmlns="%s"><numFmts count="2"><numFmt numFmtId="164" '
          'formatCode="yyyy\\-mm\\-dd"/><numFmt numFmtId="165" formatCode="&quot;d&quot;0.00"/>'
          '</numFmts><cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/>'
          '<xf numFmtId="22"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>' % NS)
STRINGS = ('<sst xmlns="%s" count="2" uniqueCount="2"><si><t>서울, 강남구</t></si><si><r><t>김'
           '</t></r><r><t xml:space="preserve"> 영희</t></r></si></sst>' % NS)
SHEET = ('<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
         '<c r="B1" t="s"><v>1</v></c></row><row r="2"><c r="A2"><v>1012345678</v></c>'
         '<c r="B2" s="1"><v>45306</v></c><c r="C2" s="2"><v>45306.5</v></c>'
         '<c r="D2" s="3"><v>45306</v></c><c r="E2" s="4"><v>1.5</v></c></row>'
         '<row r="4"><c r="A4" t="inlineStr"><is><t>01022223333</t></is></c>'
         '<c r="B4" t="str"><f>A4&amp;"x"</f><v>01022223333x</v></c><c r="C4" t="b"><v>1</v></c>'
         '</row></sheetData></worksheet>' % NS)
MARKUP = ('<?xml version="1.0" encoding="UTF-8"?>\r\n<!-- rows --><x:worksheet xmlns:x="%s">'
          '<x:sheetData><x:row r=\'1\'><?pi <c>?><x:c r=\'A1\' t="inlineStr" note="a > b"><x:is>'
          '<x:t><![CDATA[1<2 & ]]]]></x:t><x:t>a&amp;b&lt;&#65;&#xAC00;&#x1F600;\r\nc</x:t></x:is>'
          '</x:c><x:c r="B1" t="s"><x:v> 1 </x:v></x:c><x:c r="C1"/></x:row><x:row r="3"/><x:row>'
          '<x:c><x:v>2</x:v></x:c><x:c t="b"><x:v>1</x:v></x:c><x:c r="E4"><x:f>1+2</x:f><x:v>3</x:v>'
          '</x:c></x:row></x:sheetData></x:worksheet>' % NS)


def rels(sheet_target, strings_target='sharedStrings.xml', styles_target='styles.xml'):
    return ('<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
            'Target="%s"/><Relationship Id="rId2" Type="%s/sharedStrings" Target="%s"/>'
            '<Relationship Id="rId3" Type="%s/styles" Target="%s"/></Relationships>'
            % (PR, R, sheet_target, R, strings_target, R, styles_target))


HIDDEN_WORKBOOK = ('<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="0"/><bookViews>'
                   '<workbookView activeTab="0"/></bookViews><sheets><sheet name="h" sheetId="1" '
                   'state="hidden" r:id="rId9"/><sheet name="s" sheetId="2" r:id="rId1"/>'
                   '<sheet name="v" sheetId="3" state="veryHidden" r:id="rId9"/></sheets>'
                   '</workbook>' % (NS, R))
FORMAT_STYLES = ('<styleSheet xmlns="%s"><numFmts count="4"><numFmt numFmtId="164" '
                 'formatCode="General"/><numFmt numFmtId="165" formatCode="[h]:mm:ss"/>'
                 '<numFmt numFmtId="166" formatCode="[Magenta]0&quot; days&quot;;@"/>'
                 '<numFmt numFmtId="167" formatCode="ee-mm-dd"/></numFmts><cellXfs count="5">'
                 '<xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/>'
                 '<xf numFmtId="167"/></cellXfs></styleSheet>' % NS)
DATES = ('<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="d"><v>2024-01-15</v></c>'
         '<c r="B1" t="d" s="1"><v>2024-01-15T18:00:00.5Z</v></c><c r="C1" t="d"><v>09:05</v></c>'
         '<c r="D1" s="2"><v>3.25</v></c><c r="E1" s="3"><v>123456</v></c><c r="F1" s="4">'
         '<v>45306</v></c></row><row r="2"><c a0="0" a1="1" a2="2" a3="3" a4="4" a5="5" a6="6" '
         'a7="7" a8="8" a9="9" a10="10" a11="11" a12="12" a13="13" a14="14" a15="15" t="s" '
         'r="B2"><v>0</v></c><c r="C2" t="inlineStr"><is><t>&#x0000041;&#00000000065;</t></is>'
         '</c></row></sheetData></worksheet>' % NS)


def package(path, workbook_rels, sheet_name='xl/worksheets/sheet1.xml', sheet=SHEET,
            workbook=WORKBOOK, styles=STYLES):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        def put(name, text):
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 15, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
        put('[Content_Types].xml', CT)
        put('_rels/.rels', ROOT_RELS)
        put('xl/workbook.xml', workbook)
        put('xl/_rels/workbook.xml.rels', workbook_rels)
        put('xl/styles.xml', styles)
        put('xl/sharedStrings.xml', STRINGS)
        put(sheet_name, sheet)


out = sys.argv[1]
package(os.path.join(out, 'package-relative.xlsx'), rels('worksheets/sheet1.xml'))
package(os.path.join(out, 'package-absolute.xlsx'),
        rels('/xl/worksheets/sheet1.xml', '/xl/sharedStrings.xml', '/xl/styles.xml'))
package(os.path.join(out, 'package-dotted.xlsx'),
        rels('./worksheets/../worksheets/sheet1.xml', '../xl/sharedStrings.xml'))
package(os.path.join(out, 'package-escaping.xlsx'), rels('../../../x', '../../s.xml', '../../../y'))
package(os.path.join(out, 'package-other-folder.xlsx'), rels('../sheets/one.xml'),
        sheet_name='sheets/one.xml')
package(os.path.join(out, 'scanner-markup.xlsx'), rels('worksheets/sheet1.xml'), sheet=MARKUP)
package(os.path.join(out, 'dates-hidden-sheet.xlsx'), rels('worksheets/sheet1.xml'), sheet=DATES,
        workbook=HIDDEN_WORKBOOK, styles=FORMAT_STYLES)
