// Downloads the page offers: a file from its bytes, and the screen's PNG
// marked to show at 4:3.

function laamaDownload(name, bytes, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  return link;
}

// PNG chunks end in the CRC-32 of their type and data: the PNG format's
// table-driven CRC (polynomial 0xEDB88320, reflected).
const laamaCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function laamaCrc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = laamaCrcTable[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// The canvas's PNG with a pHYs chunk saying each pixel is 20/27 as wide as
// tall (unit unknown), so viewers show the 720x400 screen at 4:3 like the
// native screenshots. It goes right after IHDR, which is always first.
function laamaWithDisplayAspect(png) {
  const chunk = new Uint8Array(4 + 4 + 9 + 4);
  const fields = new DataView(chunk.buffer);
  fields.setUint32(0, 9);
  chunk.set([0x70, 0x48, 0x59, 0x73], 4);  // "pHYs"
  fields.setUint32(8, 27);
  fields.setUint32(12, 20);
  chunk[16] = 0;  // unit unknown: the two numbers give only the shape
  fields.setUint32(17, laamaCrc32(chunk.subarray(4, 17)));
  const afterHeader = 8 + 4 + 4 + 13 + 4;  // signature, then IHDR's length, type, data, CRC
  return new Blob([png.subarray(0, afterHeader), chunk, png.subarray(afterHeader)]);
}
