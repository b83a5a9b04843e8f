'use strict';
// Thumbnails of photo and video posts, kept in the media folder under
// tg/<channel>/<message id>.jpg. One file is at most FILE_CAP bytes and one
// channel's folder at most CHANNEL_CAP; past either, the post keeps no picture.
// The channel name is a checked username and the id an integer, so the path
// cannot leave the media folder.

const fs = require('node:fs');
const path = require('node:path');

const FILE_CAP = 512 * 1024;
const CHANNEL_CAP = 200 * 1024 * 1024;

/** The thumbnail size to fetch: "m" (320 px) when there, else the largest below it, else the smallest. */
function pickThumb(sizes) {
  const usable = (sizes || []).filter((s) => s && (s._ === 'photoSize' || s._ === 'photoSizeProgressive'));
  if (!usable.length) return null;
  const m = usable.find((s) => s.type === 'm');
  if (m) return m.type;
  const sorted = usable.slice().sort((a, b) => (a.w || 0) - (b.w || 0));
  const below = sorted.filter((s) => (s.w || 0) <= 320);
  return (below.length ? below[below.length - 1] : sorted[0]).type;
}

class Thumbnails {
  constructor({ mediaDir, log, fileCap = FILE_CAP, channelCap = CHANNEL_CAP }) {
    this.mediaDir = mediaDir;
    this.log = log;
    this.fileCap = fileCap;
    this.channelCap = channelCap;
    this.used = new Map(); // channel name -> bytes on disk
  }

  relPath(name, id) {
    return `tg/${name}/${id}.jpg`;
  }

  usedBy(name) {
    if (this.used.has(name)) return this.used.get(name);
    let total = 0;
    try {
      for (const f of fs.readdirSync(path.join(this.mediaDir, 'tg', name))) total += fs.statSync(path.join(this.mediaDir, 'tg', name, f)).size;
    } catch {
      // No folder yet.
    }
    this.used.set(name, total);
    return total;
  }

  /**
   * Gives each post of `items` ({post, file}) its media path: an existing
   * thumbnail, or one fetched with `download(location, dcId)` (bytes). A
   * failed or oversized download leaves media_path null.
   */
  async fill(name, items, download, concurrency = 4) {
    if (!this.mediaDir) return;
    const queue = items.filter((it) => it.file);
    const work = async () => {
      for (let it = queue.shift(); it; it = queue.shift()) {
        try {
          await this.one(name, it.post, it.file, download);
        } catch (err) {
          this.log(`thumbnail of ${name}/${it.post.id} not fetched: ${err && err.message}`);
        }
      }
    };
    await Promise.all(Array.from({ length: Math.min(concurrency, queue.length) }, work));
  }

  async one(name, post, file, download) {
    const rel = this.relPath(name, post.id);
    const abs = path.join(this.mediaDir, rel);
    if (fs.existsSync(abs)) {
      post.media_path = rel;
      return;
    }
    const { obj } = file;
    const sizes = file.type === 'photo' ? obj.sizes : obj.thumbs;
    const thumbSize = pickThumb(sizes);
    if (!thumbSize) return;
    const declared = (sizes.find((s) => s.type === thumbSize) || {}).size || 0;
    if (declared > this.fileCap || this.usedBy(name) + declared > this.channelCap) return;
    const location = {
      _: file.type === 'photo' ? 'inputPhotoFileLocation' : 'inputDocumentFileLocation',
      id: obj.id,
      accessHash: obj.accessHash,
      fileReference: obj.fileReference,
      thumbSize,
    };
    const bytes = await download(location, obj.dcId, this.fileCap);
    if (!bytes || !bytes.length || bytes.length > this.fileCap || this.usedBy(name) + bytes.length > this.channelCap) return;
    fs.mkdirSync(path.dirname(abs), { recursive: true, mode: 0o700 });
    const tmp = `${abs}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, bytes, { mode: 0o600 });
    fs.renameSync(tmp, abs);
    this.used.set(name, this.usedBy(name) + bytes.length);
    post.media_path = rel;
  }
}

module.exports = { Thumbnails, pickThumb, FILE_CAP, CHANNEL_CAP };
