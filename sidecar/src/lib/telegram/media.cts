// Thumbnails of photo and video posts, kept in the media folder under
// tg/<channel>/<message id>.jpg. One file is at most FILE_CAP bytes and one
// channel's folder at most CHANNEL_CAP; past either, the post keeps no picture.
// The channel name is a checked username and the id an integer, so the path
// cannot leave the media folder.
import fs from 'node:fs';
import path from 'node:path';
import type { tl } from '@mtcute/node';
import type { PostItem, RawPost, ThumbSource } from './posts.cjs';

export const FILE_CAP = 512 * 1024;
export const CHANNEL_CAP = 200 * 1024 * 1024;

/** Fetches one thumbnail size of a photo or document; null when Telegram has none. */
export type ThumbDownload = (file: ThumbSource, size: tl.TypePhotoSize) => Promise<Uint8Array | null>;

type SizedPhoto = tl.RawPhotoSize | tl.RawPhotoSizeProgressive;

function declaredSize(s: SizedPhoto): number {
  return s._ === 'photoSize' ? s.size : Math.max(0, ...s.sizes);
}

/** The thumbnail size to fetch: "m" (320 px) when there, else the largest below it, else the smallest. */
export function pickThumb(sizes: ReadonlyArray<tl.TypePhotoSize> | undefined): SizedPhoto | null {
  const usable = (sizes || []).filter((s): s is SizedPhoto => !!s && (s._ === 'photoSize' || s._ === 'photoSizeProgressive'));
  if (!usable.length) return null;
  const m = usable.find((s) => s.type === 'm');
  if (m) return m;
  const sorted = usable.slice().sort((a, b) => (a.w || 0) - (b.w || 0));
  const below = sorted.filter((s) => (s.w || 0) <= 320);
  return below.length ? below[below.length - 1] : sorted[0];
}

export class Thumbnails {
  private readonly used = new Map<string, number>(); // channel name -> bytes on disk

  constructor(
    private readonly mediaDir: string | null | undefined,
    private readonly log: (text: string) => void,
    private readonly fileCap = FILE_CAP,
    private readonly channelCap = CHANNEL_CAP,
  ) {}

  private usedBy(name: string): number {
    const known = this.used.get(name);
    if (known !== undefined) return known;
    let total = 0;
    try {
      const dir = path.join(this.mediaDir as string, 'tg', name);
      for (const f of fs.readdirSync(dir)) total += fs.statSync(path.join(dir, f)).size;
    } catch {
      // No folder yet.
    }
    this.used.set(name, total);
    return total;
  }

  /**
   * Gives each post of `items` its media path: an existing thumbnail, or one
   * fetched with `download`. A failed or oversized download leaves media_path null.
   */
  async fill(name: string, items: PostItem[], download: ThumbDownload, concurrency = 4): Promise<RawPost[]> {
    if (this.mediaDir) {
      const queue = items.filter((it) => it.file);
      const work = async () => {
        for (let it = queue.shift(); it; it = queue.shift()) {
          try {
            await this.one(name, it.post, it.file as ThumbSource, download);
          } catch (err) {
            this.log(`thumbnail of ${name}/${it.post.id} not fetched: ${(err as Error)?.message}`);
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(concurrency, queue.length) }, work));
    }
    return items.map((it) => it.post);
  }

  private async one(name: string, post: RawPost, file: ThumbSource, download: ThumbDownload): Promise<void> {
    const rel = `tg/${name}/${post.id}.jpg`;
    const abs = path.join(this.mediaDir as string, rel);
    if (fs.existsSync(abs)) {
      post.media_path = rel;
      return;
    }
    const size = pickThumb(file.type === 'photo' ? file.obj.sizes : file.obj.thumbs);
    if (!size) return;
    const declared = declaredSize(size);
    if (declared > this.fileCap || this.usedBy(name) + declared > this.channelCap) return;
    const bytes = await download(file, size);
    if (!bytes || !bytes.length || bytes.length > this.fileCap || this.usedBy(name) + bytes.length > this.channelCap) return;
    fs.mkdirSync(path.dirname(abs), { recursive: true, mode: 0o700 });
    const tmp = `${abs}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, bytes, { mode: 0o600 });
    fs.renameSync(tmp, abs);
    this.used.set(name, this.usedBy(name) + bytes.length);
    post.media_path = rel;
  }
}
