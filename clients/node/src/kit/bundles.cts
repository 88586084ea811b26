// What an application bundle of the world holds: its Info.plist (XML), and an
// icon file, a PNG or an .icns of PNG members, drawn here in one colour.
import { deflateSync } from "node:zlib";

/** A value of an Info.plist key. */
export type InfoValue = string | number | boolean;

function xmlText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function plistValue(key: string, value: InfoValue): string {
  if (typeof value === "string") return `<string>${xmlText(value)}</string>`;
  if (typeof value === "boolean") return value ? "<true/>" : "<false/>";
  if (typeof value === "number" && Number.isFinite(value)) return Number.isInteger(value) ? `<integer>${value}</integer>` : `<real>${value}</real>`;
  throw new TypeError(`Info.plist key ${key} must be a string, a finite number or a boolean`);
}

/** An XML property list of one dictionary, its keys in the order given. */
export function infoPlistXml(entries: Readonly<Record<string, InfoValue>>): string {
  const body = Object.entries(entries).map(([key, value]) => `\t<key>${xmlText(key)}</key>\n\t${plistValue(key, value)}\n`);
  return [
    '<?xml version="1.0" encoding="UTF-8"?>\n',
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n',
    '<plist version="1.0">\n<dict>\n',
    ...body,
    "</dict>\n</plist>\n",
  ].join("");
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = (CRC_TABLE[(c ^ byte) & 0xff] as number) ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

/** The red, green, blue and alpha of "#RRGGBB" or "#RRGGBBAA". */
export function colorBytes(color: string): [number, number, number, number] {
  const match = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(color);
  if (!match) throw new TypeError(`a colour must be "#RRGGBB" or "#RRGGBBAA", not ${JSON.stringify(color)}`);
  const hex = (match[1] as string) + (match[2] ?? "ff");
  return [0, 2, 4, 6].map((at) => parseInt(hex.slice(at, at + 2), 16)) as [number, number, number, number];
}

/** A PNG of `size` × `size` pixels, all of one colour ("#RRGGBB" or "#RRGGBBAA"). */
export function solidPng(color: string, size = 64): Buffer {
  if (!Number.isInteger(size) || size < 1 || size > 4096) throw new TypeError(`a PNG's size must be a whole number from 1 to 4096, not ${size}`);
  const pixel = Buffer.from(colorBytes(color));
  const row = Buffer.concat([Buffer.from([0]), ...Array.from({ length: size }, () => pixel)]);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits a sample, RGBA, deflate, no filter method, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(Buffer.concat(Array.from({ length: size }, () => row)))),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

// The .icns member types that hold a PNG, by its width.
const ICNS_TYPES: ReadonlyMap<number, string> = new Map([
  [16, "icp4"],
  [32, "icp5"],
  [64, "icp6"],
  [128, "ic07"],
  [256, "ic08"],
  [512, "ic09"],
  [1024, "ic10"],
]);

function isPng(bytes: Buffer): boolean {
  return bytes.length >= 24 && bytes.readUInt32BE(0) === 0x89504e47 && bytes.toString("latin1", 12, 16) === "IHDR";
}

/** An .icns file of PNG members, each 16, 32, 64, 128, 256, 512 or 1024 pixels wide (one of each at most). */
export function icnsOf(pngs: readonly Buffer[]): Buffer {
  const members = pngs.map((png) => {
    const width = isPng(png) ? png.readUInt32BE(16) : 0;
    const type = ICNS_TYPES.get(width);
    if (type === undefined) throw new TypeError(`an .icns member must be a PNG ${[...ICNS_TYPES.keys()].join(", ")} pixels wide`);
    const header = Buffer.alloc(8);
    header.write(type, 0, "latin1");
    header.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([header, png]);
  });
  const header = Buffer.alloc(8);
  header.write("icns", 0, "latin1");
  header.writeUInt32BE(8 + members.reduce((sum, member) => sum + member.length, 0), 4);
  return Buffer.concat([header, ...members]);
}

/** The extension of an icon file with these bytes: "png", "icns", "jpg", else "img". */
export function imageExtension(bytes: Buffer): string {
  if (isPng(bytes)) return "png";
  if (bytes.toString("latin1", 0, 4) === "icns") return "icns";
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return "jpg";
  return "img";
}
