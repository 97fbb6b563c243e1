# Reads an 8-bit RGB PNG as the game's screenshots write it, for the
# program tests: `width, height, pixel = read_png(path)`, pixel(x, y) an
# (r, g, b) tuple.
import struct
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    at, idat, width, height = 8, b'', 0, 0
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0], 'crc'
        if kind == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
        if kind == b'IDAT':
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3 + 1

    def pixel(x, y):
        o = y * stride + 1 + x * 3
        return tuple(raw[o:o + 3])

    return width, height, pixel
