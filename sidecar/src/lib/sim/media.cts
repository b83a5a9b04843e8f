// Post pictures for the simulated channels: small real PNG files drawn from
// the channel's colour and the post id, written into the media folder the
// page loads images from.

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { promisify } from 'node:util';
import { rng } from './random.cjs';

const deflate = promisify(zlib.deflate);
export const WIDTH = 240;
export const HEIGHT = 135;

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

/** CRC-32 of a PNG chunk's type and data. */
export function crc32(buf: Uint8Array): number {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

function hsl(h: number, s: number, l: number): [number, number, number] {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number): number => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

const BANDS = 64;

/**
 * One post's picture as palette indices (scanlines led by filter byte 0) and
 * its palette: a vertical gradient in bands, faint diagonal stripes, a disc
 * and a caption bar. One byte per pixel keeps drawing and deflating cheap.
 */
export function drawPixels(hue: number, seedLabel: string): { raw: Buffer; palette: Buffer } {
  const r = rng('media', seedLabel);
  const h = (hue + r.int(-25, 25) + 360) % 360;
  const top = hsl(h, 0.55, 0.32 + 0.1 * r.next());
  const bottom = hsl((h + 40) % 360, 0.6, 0.12 + 0.08 * r.next());
  const palette = Buffer.alloc((2 * BANDS + 2) * 3);
  for (let b = 0; b < BANDS; b++) {
    const t = b / (BANDS - 1);
    for (let i = 0; i < 3; i++) {
      const v = Math.round(top[i] * (1 - t) + bottom[i] * t);
      palette[b * 3 + i] = v;
      palette[(BANDS + b) * 3 + i] = Math.min(255, v + 18);
    }
  }
  const ACCENT = 2 * BANDS;
  const CARD = ACCENT + 1;
  hsl((h + 180) % 360, 0.7, 0.6).forEach((v, i) => (palette[ACCENT * 3 + i] = v));
  palette.fill(235, CARD * 3, CARD * 3 + 3);
  const cx = r.int(40, WIDTH - 40);
  const cy = r.int(30, HEIGHT - 30);
  const r2 = r.int(18, 42) ** 2;
  const stripe = r.int(10, 26);
  const card = { x: r.int(12, 60), y: r.int(70, 95), w: r.int(90, 150), h: 12 };
  const rowLen = 1 + WIDTH;
  const raw = Buffer.alloc(rowLen * HEIGHT);
  for (let y = 0; y < HEIGHT; y++) {
    const band = Math.floor((y / HEIGHT) * BANDS);
    const row = y * rowLen;
    const inCardRow = y >= card.y && y < card.y + card.h;
    const dy = y - cy;
    for (let x = 0; x < WIDTH; x++) {
      const dx = x - cx;
      let c;
      if (inCardRow && x >= card.x && x < card.x + card.w) c = CARD;
      else if (dx * dx + dy * dy <= r2) c = ACCENT;
      else c = ((x + y) / stripe) % 2 < 0.12 ? BANDS + band : band;
      raw[row + 1 + x] = c;
    }
  }
  return { raw, palette };
}

/** A complete PNG file for the given hue and label. */
export async function renderPng(hue: number, seedLabel: string): Promise<Buffer> {
  const { raw, palette } = drawPixels(hue, seedLabel);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(WIDTH, 0);
  ihdr.writeUInt32BE(HEIGHT, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 3; // indexed colour
  const idat = await deflate(raw, { level: 6 });
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('PLTE', palette),
    chunk('IDAT', idat),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A channel as far as its pictures go. */
export interface MediaChannel {
  handle: string;
  def: { hue: number };
}

/** Writes post pictures into the media folder once each. */
export class MediaWriter {
  private readonly dir: string | null | undefined;
  private readonly log: (msg: string) => void;
  private readonly done = new Set<string>();

  /** Without `mediaDir` nothing is written. */
  constructor(mediaDir: string | null | undefined, log: (msg: string) => void) {
    this.dir = mediaDir;
    this.log = log;
  }

  /** Makes sure the file behind `relPath` exists; failures are logged, never thrown. */
  async ensure(relPath: string, hue: number, seedLabel: string): Promise<void> {
    if (!this.dir || this.done.has(relPath)) return;
    const file = path.join(this.dir, relPath);
    try {
      await fs.promises.access(file);
      this.done.add(relPath);
      return;
    } catch {
      // not there yet
    }
    try {
      await fs.promises.mkdir(path.dirname(file), { recursive: true });
      const tmp = `${file}.${process.pid}.${Math.random().toString(36).slice(2)}.tmp`;
      await fs.promises.writeFile(tmp, await renderPng(hue, seedLabel));
      // Rename so the page never sees a half-written picture.
      await fs.promises.rename(tmp, file);
      this.done.add(relPath);
    } catch (err) {
      this.log(`media write failed for ${relPath}: ${(err as Error).message}`);
    }
  }

  /** Writes the pictures of every raw post that has one. */
  async ensurePosts(channel: MediaChannel, posts: readonly { id: number; media_path: string | null }[]): Promise<void> {
    const jobs: Promise<void>[] = [];
    for (const p of posts) {
      if (p.media_path) jobs.push(this.ensure(p.media_path, channel.def.hue, `${channel.handle}/${p.id}`));
    }
    await Promise.all(jobs);
  }
}
