'use strict';
// PNG images of one colour, for scripted screenshots ("solid:RRGGBB:WxH").

const zlib = require('zlib');

const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++)
            c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
    }
    return table;
})();

function crc32(buffer) {
    let c = 0xffffffff;
    for (const byte of buffer)
        c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

const maxSide = 8192;

// An 8-bit RGB PNG of width × height pixels filled with [r, g, b].
function solidPNG(width, height, [r, g, b]) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8; // bit depth
    header[9] = 2; // colour type: RGB
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) {
        row[1 + x * 3] = r;
        row[2 + x * 3] = g;
        row[3 + x * 3] = b;
    }
    const raw = Buffer.alloc(row.length * height);
    for (let y = 0; y < height; y++)
        row.copy(raw, y * row.length);
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(raw)),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

// "solid:RRGGBB:WxH" → {width, height, rgb}, or undefined for any other text.
function parseSolid(text) {
    const match = /^solid:([0-9a-fA-F]{6}):(\d{1,5})x(\d{1,5})$/.exec(typeof text === 'string' ? text : '');
    if (!match)
        return undefined;
    const width = Number(match[2]);
    const height = Number(match[3]);
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return undefined;
    const hex = match[1];
    return { width, height, rgb: [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) };
}

module.exports = { solidPNG, parseSolid, crc32 };
