#!/usr/bin/env python3
"""Writes the nested-OME seeds of tiffcorpus/: 2 x 2 uint8 single-strip TIFFs
whose OME-XML opens elements inside <TiffData><UUID>. The first, 330 bytes,
once crashed the converter. One more claims three images of its one page, as
a description of a million empty images did to exhaust the converter's
memory."""
import os
import struct

PIXELS = ('<Pixels SizeX="2" SizeY="2" SizeZ="1" SizeC="1" SizeT="1" '
          'DimensionOrder="XYZCT" Type="uint8">')


def ome(in_tiff_data):
    return '<OME><Image>' + PIXELS + '<TiffData>' + in_tiff_data + '</TiffData></Pixels></Image></OME>'


SEEDS = {
    'ome_nested_in_uuid.tif': ome('<UUID><OME><Image>x</Image></OME></UUID>'),
    'ome_text_around_nested.tif': ome('<UUID>urn:a<OME><Image Name="inner">x</Image></OME>b</UUID>'),
    'ome_whole_image_in_uuid.tif': ome('<UUID><OME><Image Name="phantom">' + PIXELS +
                                       '<TiffData IFD="0"><UUID>y</UUID></TiffData></Pixels></Image></OME></UUID>'),
    'ome_tiffdata_in_uuid.tif': ome('<UUID><TiffData><UUID>x</UUID></TiffData></UUID>'),
    'ome_claims_past_pages.tif': '<OME><Image/><Image/><Image/></OME>',
}


def tiff(description):
    """Little-endian TIFF: header, description, pixels, then the one IFD."""
    text = description.encode() + b'\0'
    pixels = 8 + len(text) + (8 + len(text)) % 2
    ifd = pixels + 4
    # (tag, type, count, value); type 3 SHORT, 2 ASCII, 4 LONG.
    entries = [(256, 3, 1, 2), (257, 3, 1, 2), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (270, 2, len(text), 8), (273, 4, 1, pixels), (277, 3, 1, 1), (278, 3, 1, 2), (279, 4, 1, 4)]
    data = b'II*\0' + struct.pack('<I', ifd) + text
    data += b'\0' * (pixels - len(data)) + bytes([0, 64, 128, 255])
    data += struct.pack('<H', len(entries))
    for tag, kind, count, value in entries:
        data += struct.pack('<HHI', tag, kind, count)
        data += struct.pack('<HH', value, 0) if kind == 3 else struct.pack('<I', value)
    return data + struct.pack('<I', 0)


if __name__ == '__main__':
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'tiffcorpus')
    for name, description in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as seed:
            seed.write(tiff(description))
