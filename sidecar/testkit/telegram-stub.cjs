'use strict';
// Test-only preload (node -r sidecar/testkit/telegram-stub.cjs host.cjs): the
// engine's Telegram backend gets @mtcute/test's stub client, whose requests a
// small fake Telegram answers here. The real client code runs above it
// (session export and import, SRP password proof, data-centre switch).
//
// The fake world lives in a JSON file (KORVANE_TG_STUB_STATE, else
// tg-stub.json in KORVANE_APP_DIR) that tests write before and read after
// engine commands, so it also outlives an engine restart:
//   code, accounts {digits: {id, first, last, password?, dc?}}, channels
//   {name: {id, title, about, subs, posts, pinned?, stats?, private?}},
//   authorized (digits or null), revoked, flood [{method, background, after, seconds}],
//   qr {scanAfter, phone, dc}, calls (counts by method, written back).

const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { setClientFactory } = require('../dist/lib/telegram/client.cjs');
const clock = require('../dist/lib/telegram/clock.cjs');

// Waits (flood waits, the request budget) pass a thousand times faster.
clock.scale = Number(process.env.KORVANE_TG_STUB_TIME_SCALE || 0.001);

const STATE = process.env.KORVANE_TG_STUB_STATE || path.join(process.env.KORVANE_APP_DIR || '.', 'tg-stub.json');
const TEST_DIR = path.join(__dirname, '..', 'node_modules', '@mtcute', 'test');
const BASE_DATE = Date.UTC(2026, 10, 1) / 1000;
// The prime and generator Telegram uses for its password proofs.
const SRP_P =
  0xc71caeb9c6b1c9048e6c522f70f13f73980d40238e3e21c14934d037563d930f48198a0aa7c14058229493d22530f4dbfa336f6e0ac925139543aed44cce7c3720fd51f69458705ac68cd4fe6b6b13abdc9746512969328454f18faf8c595f642477fe96bb2a941d5bcd1d4ac8cc49880708fa9b378e3c4f3a9060bee67cf9a4a4a695811051907e162753b56b0f6b410dba74d8a84b2a14b3144e0ef1284754fd17ed950d5965b4b9dd46582db1178d169c6bc465b0d6ff9ca3928fef5b9ae4e418fc15e83ebea0f87fa9ff5eed70050ded2849f47bf959d956850ce929851f0d8115f635b105ee2e4e15d04b2454bf6f4fadf034b10403119cd8e3b92fcc5bn;
const SRP_G = 3n;

function readState() {
  return JSON.parse(fs.readFileSync(STATE, 'utf8'));
}

function writeState(s) {
  fs.writeFileSync(STATE, JSON.stringify(s, null, 1));
}

let modules = null;
async function load() {
  if (!modules) {
    const imp = (f) => import(pathToFileURL(path.join(TEST_DIR, f)).href);
    const [client, core, platform, utils, node] = await Promise.all([
      imp('client.js'),
      import('@mtcute/core'),
      import('@mtcute/core/platform.js'),
      import('@mtcute/core/utils.js'),
      import('@mtcute/node'),
    ]);
    platform.setPlatform(new node.NodePlatform());
    modules = { StubTelegramClient: client.StubTelegramClient, tl: core.tl, utils };
  }
  return modules;
}

function rpcError(tl, message, code = 400) {
  return tl.RpcError.fromTl({ _: 'rpc_error', errorCode: code, errorMessage: message });
}

const big = (buf) => BigInt(`0x${Buffer.from(buf).toString('hex') || '0'}`);
const bytes = (n) => Buffer.from(n.toString(16).padStart(512, '0'), 'hex');
function modPow(b, e, m) {
  let r = 1n;
  b %= m;
  while (e > 0n) {
    if (e & 1n) r = (r * b) % m;
    b = (b * b) % m;
    e >>= 1n;
  }
  return r;
}

function userOf(digits, acc) {
  return { _: 'user', id: acc.id, accessHash: { low: 1, high: 0, unsigned: false }, firstName: acc.first, lastName: acc.last, phone: digits, self: true };
}

function channelChat(name, ch) {
  return { _: 'channel', id: ch.id, accessHash: { low: ch.id, high: 0, unsigned: false }, title: ch.title, username: name, broadcast: true, date: BASE_DATE, photo: { _: 'chatPhotoEmpty' } };
}

/** Message `id` of channel `ch` as read for the `reads`-th time: views grow with every read. */
function message(ch, id, reads) {
  const media =
    id % 3 === 0
      ? { _: 'messageMediaPhoto', photo: { _: 'photo', id: id * 1000, accessHash: 7, fileReference: Buffer.from([1]), date: BASE_DATE, dcId: 2, sizes: [{ _: 'photoStrippedSize', type: 'i', bytes: Buffer.alloc(4) }, { _: 'photoSize', type: 'm', w: 320, h: 240, size: 900 }] } }
      : undefined;
  return {
    _: 'message',
    id,
    peerId: { _: 'peerChannel', channelId: ch.id },
    date: BASE_DATE + id * 3600,
    message: id === ch.edited ? `Post ${id}, edited` : `Post ${id} about #rockets and engines`,
    media,
    views: 1000 + id + reads * 10,
    forwards: id % 7,
    replies: { _: 'messageReplies', replies: id % 4, repliesPts: 0 },
    reactions: { _: 'messageReactions', results: [{ _: 'reactionCount', reaction: { _: 'reactionEmoji', emoticon: '🔥' }, count: 3 + reads }, { _: 'reactionCount', reaction: { _: 'reactionEmoji', emoticon: '👍' }, count: 2 }] },
    post: true,
  };
}

class FakeTelegram {
  constructor(client, { tl, utils }, hadSession) {
    this.client = client;
    this.tl = tl;
    this.utils = utils;
    // A client made from a saved session is signed in when the server still knows it.
    this.signedIn = hadSession;
    this.srp = null;
    this.qrPolls = 0;
    this.reads = new Map();
  }

  state() {
    return readState();
  }

  count(method) {
    const s = readState();
    s.calls = s.calls || {};
    s.calls[method] = (s.calls[method] || 0) + 1;
    writeState(s);
    return s;
  }

  requireAuth(s) {
    if (!this.signedIn || !s.authorized || s.revoked) throw rpcError(this.tl, 'AUTH_KEY_UNREGISTERED', 401);
  }

  floodFor(s, method, background) {
    const rules = s.flood || [];
    const i = rules.findIndex((r) => r.method === method && (r.background === undefined || r.background === background) && (s.calls[method] || 0) > (r.after || 0));
    if (i < 0) return;
    const [rule] = rules.splice(i, 1);
    writeState(s);
    throw rpcError(this.tl, `FLOOD_WAIT_${rule.seconds}`, 420);
  }

  async signedInAs(digits) {
    const s = readState();
    s.authorized = digits;
    s.revoked = false;
    writeState(s);
    this.signedIn = true;
    return { _: 'auth.authorization', user: userOf(digits, s.accounts[digits]) };
  }

  channelByPeer(s, input) {
    const id = input.channelId;
    const entry = Object.entries(s.channels).find(([, c]) => c.id === id);
    if (!entry) throw rpcError(this.tl, 'CHANNEL_INVALID');
    if (entry[1].private) throw rpcError(this.tl, 'CHANNEL_PRIVATE');
    return entry;
  }

  read(name, ch, id) {
    const key = `${name}/${id}`;
    const n = this.reads.get(key) || 0;
    this.reads.set(key, n + 1);
    return message(ch, id, n);
  }

  responders() {
    const tl = this.tl;
    const r = {};
    r['auth.sendCode'] = (q) => {
      const s = this.count('auth.sendCode');
      this.floodFor(s, 'auth.sendCode', false);
      if (!s.accounts[q.phoneNumber]) throw rpcError(tl, 'PHONE_NUMBER_INVALID');
      this.phoneCodeHash = `h${q.phoneNumber}`;
      return { _: 'auth.sentCode', type: { _: 'auth.sentCodeTypeApp', length: 5 }, phoneCodeHash: this.phoneCodeHash, timeout: 60 };
    };
    r['auth.resendCode'] = () => ({ _: 'auth.sentCode', type: { _: 'auth.sentCodeTypeSms', length: 5 }, phoneCodeHash: this.phoneCodeHash, timeout: 60 });
    r['auth.signIn'] = async (q) => {
      const s = this.count('auth.signIn');
      if (q.phoneCodeHash !== this.phoneCodeHash) throw rpcError(tl, 'PHONE_CODE_EXPIRED');
      if (q.phoneCode !== s.code) throw rpcError(tl, 'PHONE_CODE_INVALID');
      this.pendingPhone = q.phoneNumber;
      if (s.accounts[q.phoneNumber].password) throw rpcError(tl, 'SESSION_PASSWORD_NEEDED', 401);
      return this.signedInAs(q.phoneNumber);
    };
    r['account.getPassword'] = async () => {
      const s = this.count('account.getPassword');
      const acc = s.accounts[this.pendingPhone];
      const salt1 = Buffer.from('0102030405060708', 'hex');
      const salt2 = Buffer.from('a1a2a3a4a5a6a7a8', 'hex');
      const x = big(await this.utils.computePasswordHash(this.client.crypto, Buffer.from(acc.password), salt1, salt2));
      const v = modPow(SRP_G, x, SRP_P);
      const k = big(this.client.crypto.sha256(Buffer.concat([bytes(SRP_P), bytes(SRP_G)])));
      const b = big(this.client.crypto.randomBytes(256)) % SRP_P;
      const B = (k * v + modPow(SRP_G, b, SRP_P)) % SRP_P;
      this.srp = { v, b, B, salt1, salt2, id: 77 };
      return {
        _: 'account.password',
        hasPassword: true,
        hint: acc.hint || 'usual one',
        currentAlgo: { _: 'passwordKdfAlgoSHA256SHA256PBKDF2HMACSHA512iter100000SHA256ModPow', salt1, salt2, g: 3, p: bytes(SRP_P) },
        srpB: bytes(B),
        srpId: { low: 77, high: 0, unsigned: false },
        newAlgo: { _: 'passwordKdfAlgoUnknown' },
        newSecureAlgo: { _: 'securePasswordKdfAlgoUnknown' },
        secureRandom: Buffer.alloc(32),
      };
    };
    r['auth.checkPassword'] = async (q) => {
      this.count('auth.checkPassword');
      const { v, b, B, salt1, salt2 } = this.srp || {};
      const A = big(q.password.A);
      const H = (buf) => this.client.crypto.sha256(buf);
      const u = big(H(Buffer.concat([bytes(A), bytes(B)])));
      const S = modPow((A * modPow(v, u, SRP_P)) % SRP_P, b, SRP_P);
      const K = H(bytes(S));
      const hp = H(bytes(SRP_P));
      const hg = H(bytes(SRP_G));
      const xor = Buffer.from(hp.map((x, i) => x ^ hg[i]));
      const M1 = H(Buffer.concat([xor, H(salt1), H(salt2), bytes(A), bytes(B), K]));
      if (!Buffer.from(M1).equals(Buffer.from(q.password.M1))) throw rpcError(tl, 'PASSWORD_HASH_INVALID');
      return this.signedInAs(this.pendingPhone);
    };
    r['auth.exportLoginToken'] = () => {
      const s = this.count('auth.exportLoginToken');
      this.qrPolls++;
      if (this.qrPolls <= s.qr.scanAfter) {
        return { _: 'auth.loginToken', token: Buffer.from(`token-${this.qrPolls}`), expires: Math.floor(Date.now() / 1000) + 30 };
      }
      this.pendingPhone = s.qr.phone;
      if (s.qr.dc) return { _: 'auth.loginTokenMigrateTo', dcId: s.qr.dc, token: Buffer.from('migrated-token') };
      if (s.accounts[s.qr.phone].password) throw rpcError(tl, 'SESSION_PASSWORD_NEEDED', 401);
      return this.signedInAs(s.qr.phone).then((authorization) => ({ _: 'auth.loginTokenSuccess', authorization }));
    };
    r['auth.importLoginToken'] = async (q) => {
      const s = this.count('auth.importLoginToken');
      // The token is only good on the data centre it was moved to.
      const dc = this.client.mt.network._primaryDc && this.client.mt.network._primaryDc.dcId;
      if (dc !== s.qr.dc || Buffer.from(q.token).toString() !== 'migrated-token') throw rpcError(tl, 'AUTH_TOKEN_INVALID');
      if (s.accounts[s.qr.phone].password) throw rpcError(tl, 'SESSION_PASSWORD_NEEDED', 401);
      const authorization = await this.signedInAs(s.qr.phone);
      const after = readState();
      after.signedInOnDc = dc;
      writeState(after);
      return { _: 'auth.loginTokenSuccess', authorization };
    };
    r['users.getUsers'] = () => {
      const s = this.count('users.getUsers');
      this.requireAuth(s);
      return [userOf(s.authorized, s.accounts[s.authorized])];
    };
    r['auth.logOut'] = () => {
      const s = this.count('auth.logOut');
      s.authorized = null;
      writeState(s);
      this.signedIn = false;
      return { _: 'auth.loggedOut' };
    };
    r['contacts.resolveUsername'] = (q) => {
      const s = this.count('contacts.resolveUsername');
      this.requireAuth(s);
      const ch = s.channels[q.username];
      if (!ch) throw rpcError(tl, 'USERNAME_NOT_OCCUPIED');
      const chat = ch.private ? { _: 'channelForbidden', id: ch.id, accessHash: { low: ch.id, high: 0, unsigned: false }, title: ch.title, broadcast: true } : channelChat(q.username, ch);
      return { _: 'contacts.resolvedPeer', peer: { _: 'peerChannel', channelId: ch.id }, chats: [chat], users: [] };
    };
    r['channels.getFullChannel'] = (q) => {
      const s = this.count('channels.getFullChannel');
      this.requireAuth(s);
      const [name, ch] = this.channelByPeer(s, q.channel);
      return {
        _: 'messages.chatFull',
        fullChat: { _: 'channelFull', id: ch.id, about: ch.about, participantsCount: ch.subs, canViewStats: !!ch.stats, statsDc: ch.stats ? 4 : undefined, pinnedMsgId: ch.pinned, readInboxMaxId: 0, readOutboxMaxId: 0, unreadCount: 0, pts: 1 },
        chats: [channelChat(name, ch)],
        users: [],
      };
    };
    r['messages.getHistory'] = (q) => {
      const background = q.offsetId > 0 && !q.minId;
      const s = this.count(`messages.getHistory${background ? ' (older)' : ''}`);
      this.requireAuth(s);
      this.floodFor(s, `messages.getHistory${background ? ' (older)' : ''}`, background);
      const [name, ch] = this.channelByPeer(s, q.peer);
      const out = [];
      for (let id = q.offsetId ? q.offsetId - 1 : ch.posts; id >= 1 && out.length < q.limit; id--) {
        if (id <= (q.minId || 0)) break;
        out.push(this.read(name, ch, id));
      }
      return { _: 'messages.channelMessages', pts: 1, count: ch.posts, messages: out, chats: [channelChat(name, ch)], users: [], topics: [] };
    };
    r['channels.getMessages'] = (q) => {
      const s = this.count('channels.getMessages');
      this.requireAuth(s);
      const [name, ch] = this.channelByPeer(s, q.channel);
      const messages = q.id.map((m) => (m.id >= 1 && m.id <= ch.posts ? this.read(name, ch, m.id) : { _: 'messageEmpty', id: m.id }));
      return { _: 'messages.channelMessages', pts: 1, count: messages.length, messages, chats: [channelChat(name, ch)], users: [], topics: [] };
    };
    r['upload.getFile'] = (q) => {
      const s = this.count('upload.getFile');
      this.requireAuth(s);
      return { _: 'upload.file', type: { _: 'storage.fileJpeg' }, mtime: 0, bytes: Buffer.from(`\xff\xd8 thumb ${q.location.id} \xff\xd9`, 'latin1') };
    };
    r['stats.getMessageStats'] = (q) => {
      const s = this.count('stats.getMessageStats');
      this.requireAuth(s);
      const [, ch] = this.channelByPeer(s, q.channel);
      if (!ch.stats) throw rpcError(tl, 'CHAT_ADMIN_REQUIRED');
      const data = { columns: [['x', 1, 2, 3, 4], ['y0', 10, 40, 70, 90]], types: { x: 'x', y0: 'line' } };
      return { _: 'stats.messageStats', viewsGraph: { _: 'statsGraph', json: { _: 'dataJSON', data: JSON.stringify(data) } }, reactionsByEmotionGraph: { _: 'statsGraphError', error: 'none' } };
    };
    return Object.entries(r);
  }
}

setClientFactory(async ({ apiId, apiHash, session }) => {
  const m = await load();
  const client = new m.StubTelegramClient({ apiId, apiHash });
  // The data centres a move (QR login on another DC) may go to; never dialled.
  client.mt.network.config.setData({
    _: 'config',
    date: Math.floor(Date.now() / 1000),
    expires: Math.floor(Date.now() / 1000) + 86400,
    thisDc: 2,
    dcOptions: [1, 2, 3, 4, 5].map((id) => ({ _: 'dcOption', id, ipAddress: `127.0.0.${id}`, port: 443 })),
  });
  const fake = new FakeTelegram(client, m, !!session);
  for (const [method, fn] of fake.responders()) client.respondWith(method, fn);
  if (session) await client.importSession(session, true);
  const s = readState();
  s.clients = (s.clients || 0) + 1;
  s.lastApiId = apiId;
  writeState(s);
  return client;
});

module.exports = { STATE };
