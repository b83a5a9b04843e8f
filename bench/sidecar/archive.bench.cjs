'use strict';
// Archive speed: recording a 100-post batch (every post already archived and
// read again with new figures, so each one is updated and gets a snapshot,
// plus the channel's subscriber snapshot), against what the MTProto client
// spends decoding the same batch as it comes off the wire: the AES-IGE
// decryption of the message, the inflation of the gzip_packed answer (Telegram
// packs answers this large), the TL deserialisation of messages.channelMessages
// (the same code path as @mtcute's session connection and its stub client)
// and the engine's mapping to raw posts. Both are measured here, in the same
// run. Target: archive time <= 0.5 x decode time.

const fs = require('node:fs');
const zlib = require('node:zlib');
const os = require('node:os');
const path = require('node:path');
// The engine's own packages, as the engine resolves them.
const engineRequire = require('node:module').createRequire(path.join(__dirname, '..', '..', 'sidecar', 'package.json'));
const Long = engineRequire('long');
const { Archive } = require('../../sidecar/dist/lib/archive.cjs');
const { rawPost } = require('../../sidecar/dist/lib/telegram/posts.cjs');

const RUNS = 80;
const BATCH = 100;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

// Post texts as varied as real ones, so the packed answer is as large as a
// real one (repeated words would shrink it to almost nothing).
const WORDS = Array.from({ length: 3000 }, (_, i) => {
  let w = '';
  for (let n = i * 2654435761 >>> 0, k = 3 + (i % 8); k > 0; k--, n = (n * 1103515245 + 12345) >>> 0) w += String.fromCharCode(97 + (n >>> 16) % 26);
  return w;
});

function message(id, round) {
  let text = '';
  for (let i = 0, n = id * 7919; text.length < 420; i++, n = (n * 1103515245 + 12345) >>> 0) text += `${WORDS[(n >>> 8) % WORDS.length]} `;
  return {
    _: 'message',
    id,
    peerId: { _: 'peerChannel', channelId: 5001 },
    date: 1_790_000_000 + id * 3600,
    message: text.trim(),
    entities: [{ _: 'messageEntityHashtag', offset: 0, length: 7 }],
    media:
      id % 3 === 0
        ? {
            _: 'messageMediaPhoto',
            photo: {
              _: 'photo',
              id: Long.fromNumber(id * 1000),
              accessHash: Long.fromNumber(77),
              fileReference: new Uint8Array(16),
              date: 1_790_000_000,
              dcId: 2,
              sizes: [
                { _: 'photoStrippedSize', type: 'i', bytes: new Uint8Array(40) },
                { _: 'photoSize', type: 'm', w: 320, h: 240, size: 9000 },
                { _: 'photoSize', type: 'x', w: 800, h: 600, size: 60000 },
              ],
            },
          }
        : undefined,
    views: 1000 + id * 3 + round,
    forwards: id % 7,
    replies: { _: 'messageReplies', replies: id % 4, repliesPts: 0 },
    reactions: {
      _: 'messageReactions',
      results: [
        { _: 'reactionCount', reaction: { _: 'reactionEmoji', emoticon: '🔥' }, count: 30 + round },
        { _: 'reactionCount', reaction: { _: 'reactionEmoji', emoticon: '👍' }, count: 12 },
        { _: 'reactionCount', reaction: { _: 'reactionEmoji', emoticon: '❤' }, count: 5 },
      ],
    },
    editDate: id % 5 === 0 ? 1_790_100_000 : undefined,
    groupedId: id % 11 === 0 ? Long.fromNumber(900 + id) : undefined,
    post: true,
  };
}

function channelMessages(round) {
  const messages = [];
  for (let id = BATCH; id >= 1; id--) messages.push(message(id, round));
  return {
    _: 'messages.channelMessages',
    pts: 1,
    count: 5000,
    messages,
    chats: [{ _: 'channel', id: 5001, accessHash: Long.fromNumber(5001), title: 'Rocket News', username: 'rocket_news', broadcast: true, date: 1_700_000_000, photo: { _: 'chatPhotoEmpty' } }],
    users: [],
    topics: [],
  };
}

async function main() {
  const { TlBinaryReader, TlBinaryWriter } = engineRequire('@mtcute/tl-runtime');
  const { NodeCryptoProvider } = engineRequire('@mtcute/node/utils.js');
  const { createAesIgeForMessage } = engineRequire('@mtcute/core/utils.js');
  // Since 0.30 the TL maps live inside @mtcute/core without an export of their
  // own (and the platform object is gone): loaded by their file, as the
  // library itself loads them.
  const core = path.dirname(engineRequire.resolve('@mtcute/core'));
  const { __tlReaderMap } = require(path.join(core, 'tl', 'binary', 'reader.cjs'));
  const { __tlWriterMap } = require(path.join(core, 'tl', 'binary', 'writer.cjs'));
  const crypto = new NodeCryptoProvider();
  await crypto.initialize();
  const authKey = crypto.randomBytes(256);
  const msgKey = crypto.randomBytes(16);

  // The same batch, RUNS times, each round with new figures, as the server
  // sends it: gzip_packed, then encrypted.
  const GZIP_PACKED_ID = 0x3072cfa1;
  const wire = [];
  for (let r = 0; r <= RUNS; r++) {
    const tl = TlBinaryWriter.serializeObject(__tlWriterMap, channelMessages(r));
    // Telegram's servers send gzip.
    const packed = zlib.gzipSync(tl);
    const w = TlBinaryWriter.alloc(__tlWriterMap, packed.length + 32);
    w.uint(GZIP_PACKED_ID);
    w.bytes(packed);
    const body = w.result();
    const padded = new Uint8Array(Math.ceil(body.length / 16) * 16);
    padded.set(body);
    wire.push({ encrypted: createAesIgeForMessage(crypto, authKey, msgKey, false).encrypt(padded), tlSize: tl.length });
  }

  const decodeTimes = [];
  const batches = [];
  for (const { encrypted } of wire) {
    const t = process.hrtime.bigint();
    const plain = createAesIgeForMessage(crypto, authKey, msgKey, false).decrypt(encrypted);
    const reader = new TlBinaryReader(__tlReaderMap, plain);
    if (reader.uint() !== GZIP_PACKED_ID) throw new Error('expected a gzip_packed answer');
    const res = TlBinaryReader.deserializeObject(__tlReaderMap, crypto.gunzip(reader.bytes()));
    const posts = res.messages.map(rawPost);
    decodeTimes.push(Number(process.hrtime.bigint() - t) / 1e6);
    batches.push(posts);
  }

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-archive-bench-'));
  const archive = new Archive(dir);
  try {
    archive.record('@rocket_news', { channel: { name: 'Rocket News', subs: 12000 }, posts: batches[0] });
    const archiveTimes = [];
    for (let r = 1; r <= RUNS; r++) {
      const t = process.hrtime.bigint();
      archive.record('@rocket_news', { channel: { name: 'Rocket News', subs: 12000 + r }, posts: batches[r] });
      archiveTimes.push(Number(process.hrtime.bigint() - t) / 1e6);
    }
    if (archive.postSnapshots('@rocket_news', 50).length !== RUNS + 1) throw new Error('every round should have added a snapshot');
    const decode = median(decodeTimes.slice(1));
    const stored = median(archiveTimes);
    console.log(`one batch: ${(wire[1].tlSize / 1024).toFixed(1)} KB of TL, ${(wire[1].encrypted.length / 1024).toFixed(1)} KB on the wire`);
    console.log(`decode + map of ${BATCH} posts (reference): median ${decode.toFixed(3)} ms over ${RUNS} runs`);
    console.log(`archive of ${BATCH} posts with snapshots: median ${stored.toFixed(3)} ms over ${RUNS} runs`);
    console.log(`archive/decode ratio: ${(stored / decode).toFixed(2)} (target <= 0.5)`);
  } finally {
    archive.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
