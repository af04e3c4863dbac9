#!/usr/bin/env bash
# Writes the fuzzer's seed corpus into DIR (emptied first): tiny images of odd
# sizes in every format SDL_image recognises by its contents, in the colour
# types, depths and layouts their decoders treat differently, then truncated
# and bit-flipped copies of each. The same bytes on every run.
# Needs: bash, python3 (standard library only) and ImageMagick's convert.
set -euo pipefail
out=${1:?usage: make_fuzz_corpus.sh DIR}
rm -rf -- "$out"
mkdir -p -- "$out"
raw=$(mktemp -d)
trap 'rm -rf -- "$raw"' EXIT

# One thread, and no dates or comments in the files, so that the output does
# not change from run to run.
export MAGICK_THREAD_LIMIT=1
deterministic=(-strip -define png:exclude-chunks=date,time)
# 259 is wider than the convolution engine's 256-column blocks.
sizes=(1x1 1x7 7x1 13x5 33x17 259x3)

# The test pattern of each size as raw RGBA bytes: every channel varies and
# alpha runs from 0 to 255, so that palettes, transparency and grey
# conversion all have something to do.
python3 - "$raw" "${sizes[@]}" <<'PY'
import os
import sys

for size in sys.argv[2:]:
    w, h = map(int, size.split("x"))
    out = bytearray()
    for y in range(h):
        for x in range(w):
            out += bytes(((x * 37 + y * 11) & 255, (y * 53 + 7) & 255,
                          ((x ^ y) * 29) & 255, ((x + y) * 71 + 3) & 255))
    with open(os.path.join(sys.argv[1], size + ".rgba"), "wb") as f:
        f.write(out)
PY

# encode NAME FORMAT [convert options...]: the current size's pattern as NAME.
encode() {
  local name=$1 format=$2
  shift 2
  convert -size "$size" -depth 8 "rgba:$raw/$size.rgba" "${deterministic[@]}" "$@" "$format:$out/$size-$name"
}

opaque=(-alpha off)
for size in "${sizes[@]}"; do
  encode rgb.png PNG24 "${opaque[@]}"
  encode rgba.png PNG32
  encode palette.png PNG8 "${opaque[@]}" -colors 256
  encode palette-trns.png PNG8 -colors 256
  encode grey.png PNG "${opaque[@]}" -colorspace Gray -define png:color-type=0
  encode grey-alpha.png PNG -colorspace Gray -define png:color-type=4
  encode grey1.png PNG "${opaque[@]}" -type Bilevel
  encode rgb16.png PNG48 "${opaque[@]}" -depth 16
  encode rgba16.png PNG64 -depth 16
  encode grey16.png PNG "${opaque[@]}" -colorspace Gray -depth 16 -define png:color-type=0
  encode interlaced.png PNG32 -interlace PNG

  encode 420.jpg JPEG "${opaque[@]}" -quality 90 -sampling-factor 2x2
  encode 444.jpg JPEG "${opaque[@]}" -quality 90 -sampling-factor 1x1
  encode progressive.jpg JPEG "${opaque[@]}" -interlace JPEG
  encode grey.jpg JPEG "${opaque[@]}" -colorspace Gray
  encode cmyk.jpg JPEG "${opaque[@]}" -colorspace CMYK

  encode rgb24.bmp BMP3 "${opaque[@]}" -type TrueColor
  encode rgba32.bmp BMP -type TrueColorAlpha
  encode palette8.bmp BMP3 "${opaque[@]}" -type Palette
  encode palette4.bmp BMP3 "${opaque[@]}" -colors 16 -type Palette
  encode rle8.bmp BMP3 "${opaque[@]}" -type Palette -compress RLE
  encode mono.bmp BMP3 "${opaque[@]}" -type Bilevel
  encode rgb565.bmp BMP "${opaque[@]}" -define bmp:subtype=RGB565
  encode os2.bmp BMP2 "${opaque[@]}" -type TrueColor

  encode rgb.tif TIFF "${opaque[@]}" -compress None
  encode rgba-lzw.tif TIFF -compress LZW
  encode rgb-zip.tif TIFF "${opaque[@]}" -compress Zip
  encode packbits.tif TIFF "${opaque[@]}" -compress RLE
  encode jpeg.tif TIFF "${opaque[@]}" -compress JPEG
  encode grey.tif TIFF "${opaque[@]}" -colorspace Gray
  encode grey16.tif TIFF "${opaque[@]}" -colorspace Gray -depth 16
  encode rgba16.tif TIFF -depth 16
  encode palette.tif TIFF "${opaque[@]}" -type Palette
  encode group4.tif TIFF "${opaque[@]}" -type Bilevel -compress Group4
  encode planar.tif TIFF "${opaque[@]}" -interlace Plane
  encode float.tif TIFF "${opaque[@]}" -compress Zip -depth 32 -define quantum:format=floating-point

  encode opaque.gif GIF "${opaque[@]}"
  encode transparent.gif GIF
  encode interlaced.gif GIF "${opaque[@]}" -interlace GIF

  encode plain.pbm PBM "${opaque[@]}" -compress None
  encode plain.pgm PGM "${opaque[@]}" -compress None
  encode plain.ppm PPM "${opaque[@]}" -compress None
  encode raw.pbm PBM "${opaque[@]}"
  encode raw.pgm PGM "${opaque[@]}"
  encode raw.ppm PPM "${opaque[@]}"
  encode raw16.ppm PPM "${opaque[@]}" -depth 16
  encode palette.pcx PCX "${opaque[@]}" -type Palette
  encode rgb.pcx PCX "${opaque[@]}" -type TrueColor
  encode image.xpm XPM
  if [ "${size%x*}" -le 256 ]; then  # the icon formats' limit
    encode image.ico ICO
    encode image.cur CUR
  fi
  encode lossy.webp WEBP "${opaque[@]}" -quality 50
  encode rgb.tga TGA "${opaque[@]}" -compress None
  encode rgba-rle.tga TGA -compress RLE
  encode palette.tga TGA "${opaque[@]}" -type Palette
  encode lossless.webp WEBP -define webp:lossless=true
done

# Two frames of different sizes: the loaders read the first.
convert -size 13x5 xc:red -size 7x3 xc:blue -delay 10 -loop 0 "${deterministic[@]}" "GIF:$out/13x5-animated.gif"

# What convert cannot write here (or not the same bytes twice), written by
# hand: QOI, SVG, tiled TIFF and empty PCX. Then damaged copies of
# every seed: cut short, and with a few bits flipped by a generator seeded
# from the file name.
python3 - "$out" <<'PY'
import os
import random
import struct
import sys

out = sys.argv[1]


def qoi(w, h):
    # Every pixel as a full RGBA op, then the end marker.
    body = bytearray()
    for y in range(h):
        for x in range(w):
            body += bytes((0xFF, (x * 37) & 255, (y * 53) & 255, ((x ^ y) * 29) & 255, (x * 71 + 3) & 255))
    return b"qoif" + struct.pack(">IIBB", w, h, 4, 0) + body + bytes(7) + b"\x01"


def tiled_tiff(w, h):
    # Uncompressed RGBA in 16 x 16 tiles, the partial ones padded with zeros.
    tile = 16
    across, down = -(-w // tile), -(-h // tile)
    tiles = bytearray()
    for ty in range(down):
        for tx in range(across):
            for y in range(ty * tile, ty * tile + tile):
                for x in range(tx * tile, tx * tile + tile):
                    inside = x < w and y < h
                    tiles += bytes((x * 37 & 255, y * 53 & 255, (x ^ y) * 29 & 255, 255) if inside else (0, 0, 0, 0))
    count = across * down
    size = tile * tile * 4
    bits_at = 8 + len(tiles)
    offsets_at = bits_at + 8
    counts_at = offsets_at + 4 * count
    ifd_at = counts_at + 4 * count
    extra = struct.pack("<4H", 8, 8, 8, 8)
    extra += struct.pack(f"<{count}I", *(8 + i * size for i in range(count)))
    extra += struct.pack(f"<{count}I", *([size] * count))

    def array(at, value):
        return value if count == 1 else at

    entries = [
        (256, 4, 1, w), (257, 4, 1, h), (258, 3, 4, bits_at), (259, 3, 1, 1), (262, 3, 1, 2),
        (277, 3, 1, 4), (284, 3, 1, 1), (322, 4, 1, tile), (323, 4, 1, tile),
        (324, 4, count, array(offsets_at, 8)), (325, 4, count, array(counts_at, size)), (338, 3, 1, 2),
    ]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, n, value in entries:
        ifd += struct.pack("<HHII", tag, kind, n, value)
    ifd += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", ifd_at) + bytes(tiles) + extra + ifd


for w, h in ((1, 1), (13, 5), (33, 17)):
    with open(os.path.join(out, f"{w}x{h}-image.qoi"), "wb") as f:
        f.write(qoi(w, h))
    with open(os.path.join(out, f"{w}x{h}-tiled.tif"), "wb") as f:
        f.write(tiled_tiff(w, h))

SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="33" height="17" viewBox="0 0 33 17">
<defs><linearGradient id="g"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f" stop-opacity="0.5"/></linearGradient></defs>
<rect x="1" y="1" width="31" height="15" fill="url(#g)" stroke="#000" stroke-width="0.5"/>
<circle cx="8" cy="8" r="5" fill="#0f0" fill-opacity="0.7"/>
<path d="M 14 2 L 30 15 Q 20 10 14 15 Z" fill="none" stroke="#ff0" stroke-width="1.5" stroke-dasharray="2 1"/>
</svg>
"""
with open(os.path.join(out, "33x17-image.svg"), "w") as f:
    f.write(SVG)

def pcx(xmax, ymax, bytes_per_line):
    # 24-bit PCX header for an image from (0, 0) to (xmax, ymax), then a few runs.
    header = struct.pack("<BBBBhhhhHH", 0x0A, 5, 1, 8, 0, 0, xmax, ymax, 72, 72)
    header += bytes(49) + bytes((3,)) + struct.pack("<HH", bytes_per_line, 1)
    return header + bytes(128 - len(header)) + b"\xc1\x7f" * 16


# Images without pixels, a shape no encoder writes: 3 x 0 and 0 x 5.
for name, xmax, ymax, bytes_per_line in (("3x0", 2, -1, 4), ("0x5", -1, 4, 0)):
    with open(os.path.join(out, f"{name}-empty.pcx"), "wb") as f:
        f.write(pcx(xmax, ymax, bytes_per_line))

for name in sorted(os.listdir(out)):
    with open(os.path.join(out, name), "rb") as f:
        data = f.read()
    stem, ext = os.path.splitext(name)
    copies = {"cut-half": data[: len(data) // 2], "cut-last": data[:-1]}
    rng = random.Random(name)
    for flips in (1, 8):
        damaged = bytearray(data)
        for _ in range(flips):
            bit = rng.randrange(len(damaged) * 8)
            damaged[bit // 8] ^= 1 << (bit % 8)
        copies[f"flip{flips}"] = bytes(damaged)
    for kind, copy in copies.items():
        with open(os.path.join(out, f"{stem}-{kind}{ext}"), "wb") as f:
            f.write(copy)
PY
