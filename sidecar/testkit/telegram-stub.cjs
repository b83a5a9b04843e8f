'use strict';
// Test-only preload (node -r sidecar/testkit/telegram-stub.cjs host.cjs): a
// small fake Telegram answering at the library's connections. Every request
// goes through the library as against Telegram (its methods, request
// middlewares: flood waiter, internal errors, the engine's budget; its
// data-centre moves and auth exports) and reaches the stub where the library
// would send it over TCP. Nothing is dialled.
//
// The stub knows sessions by auth key, as Telegram does: a connection without
// a key gets a fresh one (the key exchange), the library stores it, and a key
// is signed in once auth.signIn, auth.checkPassword or a QR login succeeded on
// it. Its answers are the library's own TL objects.
//
// The fake world lives in a JSON file (KORVANE_TG_STUB_STATE, else
// tg-stub.json in KORVANE_APP_DIR) that tests write before and read after
// engine commands, so it also outlives an engine restart:
//   code, accounts {digits: {id, first, last, password?, hint?, dc?}},
//   channels {name: {id, title, about, subs, posts, pinned?, stats?, private?}},
//   keys {authKeyHex: digits} (signed-in sessions), sendCode {type, error} (the
//   answer to auth.sendCode), errors [{method, error, code?}] (one answer each),
//   flood [{method, background?, after, seconds}], limits {method: [count, ms]}
//   (a FLOOD_WAIT past count calls in ms, on the engine's clock),
//   qr {phone, dc, scanAfterMs}, calls (counts by method, written back),
//   dcCalls {method: [dc ids]}.

const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');

const clock = require('../dist/lib/telegram/clock.cjs');
// Waits (flood waits, the request budget) pass a thousand times faster.
clock.scale = Number(process.env.KORVANE_TG_STUB_TIME_SCALE || 0.001);

const { pathToFileURL } = require('node:url');
const { setClientOptionsHook } = require('../dist/lib/telegram/client.cjs');
const Long = require('long');

const STATE = process.env.KORVANE_TG_STUB_STATE || path.join(process.env.KORVANE_APP_DIR || '.', 'tg-stub.json');
// The library's connection classes, from the ES modules the engine loads.
const CORE = path.dirname(require.resolve('@mtcute/core'));
const coreModule = (file) => import(pathToFileURL(path.join(CORE, 'network', file)).href);

const BASE_DATE = Date.UTC(2026, 10, 1) / 1000;
// The prime and generator Telegram uses for its password proofs.
const SRP_P = BigInt(
  '0xc71caeb9c6b1c9048e6c522f70f13f73980d40238e3e21c14934d037563d930f48198a0aa7c14058229493d22530f4dbfa336f6e0ac925139543aed44cce7c3720fd51f69458705ac68cd4fe6b6b13abdc9746512969328454f18faf8c595f642477fe96bb2a941d5bcd1d4ac8cc49880708fa9b378e3c4f3a9060bee67cf9a4a4a695811051907e162753b56b0f6b410dba74d8a84b2a14b3144e0ef1284754fd17ed950d5965b4b9dd46582db1178d169c6bc465b0d6ff9ca3928fef5b9ae4e418fc15e83ebea0f87fa9ff5eed70050ded2849f47bf959d956850ce929851f0d8115f635b105ee2e4e15d04b2454bf6f4fadf034b10403119cd8e3b92fcc5b',
);
const SRP_G = 3n;

const readState = () => JSON.parse(fs.readFileSync(STATE, 'utf8'));
// Replaced whole, so a test reading it (or an engine killed while writing) never sees half a file.
function writeState(s) {
  fs.writeFileSync(`${STATE}.${process.pid}`, JSON.stringify(s, null, 1));
  fs.renameSync(`${STATE}.${process.pid}`, STATE);
}

class RpcFailure extends Error {
  constructor(message, code = 400) {
    super(message);
    this.rpc = { _: 'mt_rpc_error', errorCode: code, errorMessage: message };
  }
}
const fail = (message, code) => {
  throw new RpcFailure(message, code);
};

const H = (...bufs) => crypto.createHash('sha256').update(Buffer.concat(bufs.map((b) => Buffer.from(b)))).digest();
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
/** Telegram's password hash x (PH2) for an SRP proof. */
function passwordX(password, salt1, salt2) {
  const SH = (data, salt) => H(salt, data, salt);
  const ph1 = SH(SH(Buffer.from(password), salt1), salt2);
  return big(SH(crypto.pbkdf2Sync(ph1, salt1, 100000, 64, 'sha512'), salt2));
}

const long = (n) => Long.fromNumber(n);
function userOf(digits, acc) {
  return { _: 'user', id: acc.id, accessHash: long(acc.id * 7), firstName: acc.first, lastName: acc.last, phone: digits, self: true };
}
function channelChat(name, ch) {
  return { _: 'channel', id: ch.id, accessHash: long(ch.id * 3), title: ch.title, username: name, broadcast: true, date: BASE_DATE, photo: { _: 'chatPhotoEmpty' } };
}

/** Message `id` of channel `ch` as read for the `reads`-th time: views grow with every read. */
function message(ch, id, reads) {
  const media =
    id % 3 === 0
      ? {
          _: 'messageMediaPhoto',
          photo: {
            _: 'photo',
            id: long(id * 1000),
            accessHash: long(7),
            fileReference: Buffer.from([1]),
            date: BASE_DATE,
            dcId: 2,
            sizes: [
              { _: 'photoStrippedSize', type: 'i', bytes: Buffer.alloc(4) },
              { _: 'photoSize', type: 'm', w: 320, h: 240, size: 900 },
            ],
          },
        }
      : undefined;
  return {
    _: 'message',
    id,
    peerId: { _: 'peerChannel', channelId: ch.id },
    date: BASE_DATE + id * 3600,
    message: `Post ${id} about #rockets and engines`,
    media,
    views: 1000 + id + reads * 10,
    forwards: id % 7,
    replies: { _: 'messageReplies', replies: id % 4, repliesPts: 0 },
    reactions: {
      _: 'messageReactions',
      results: [
        { _: 'reactionCount', reaction: { _: 'reactionEmoji', emoticon: '🔥' }, count: 3 + reads },
        { _: 'reactionCount', reaction: { _: 'reactionEmoji', emoticon: '👍' }, count: 2 },
      ],
    },
    post: true,
  };
}

/** The fake Telegram: one per engine process, answering every connection. */
class FakeTelegram {
  constructor() {
    this.reads = new Map();
    this.srp = null;
    this.hashes = new Map(); // phoneCodeHash -> digits
    this.pending = new Map(); // key -> digits waiting for the password
    this.qrTokens = 0;
    this.scanned = new Set(); // keys whose QR token was scanned
    this.windows = new Map(); // method -> call times (engine clock)
  }

  count(s, method, dc) {
    s.calls = s.calls || {};
    s.calls[method] = (s.calls[method] || 0) + 1;
    s.dcCalls = s.dcCalls || {};
    (s.dcCalls[method] = s.dcCalls[method] || []).push(dc);
  }

  /** Rate limits and scripted answers that Telegram gives before looking at the request. */
  gate(s, method, background) {
    const limit = (s.limits || {})[method];
    if (limit) {
      const [max, ms] = limit;
      const now = clock.now();
      const times = (this.windows.get(method) || []).filter((t) => now - t < ms);
      times.push(now);
      this.windows.set(method, times);
      if (times.length > max) {
        s.floods = (s.floods || 0) + 1;
        fail(`FLOOD_WAIT_${Math.ceil((ms - (now - times[0])) / 1000)}`, 420);
      }
    }
    const rules = s.flood || [];
    const i = rules.findIndex((r) => r.method === method && (r.background === undefined || r.background === background) && (s.calls[method] || 0) > (r.after || 0));
    if (i >= 0) {
      const [rule] = rules.splice(i, 1);
      fail(`FLOOD_WAIT_${rule.seconds}`, 420);
    }
    const errors = s.errors || [];
    const j = errors.findIndex((e) => e.method === method);
    if (j >= 0) {
      const [e] = errors.splice(j, 1);
      fail(e.error, e.code || 400);
    }
  }

  user(s, key) {
    const digits = (s.keys || {})[key];
    if (!digits || !s.accounts[digits]) fail('AUTH_KEY_UNREGISTERED', 401);
    return digits;
  }

  signedIn(s, key, digits) {
    s.keys = s.keys || {};
    s.keys[key] = digits;
    return { _: 'auth.authorization', user: userOf(digits, s.accounts[digits]) };
  }

  channelByPeer(s, input) {
    const entry = Object.entries(s.channels).find(([, c]) => c.id === input.channelId && Long.fromValue(input.accessHash).equals(long(c.id * 3)));
    if (!entry) fail('CHANNEL_INVALID');
    if (entry[1].private) fail('CHANNEL_PRIVATE');
    return entry;
  }

  read(name, ch, id) {
    const k = `${name}/${id}`;
    const n = this.reads.get(k) || 0;
    this.reads.set(k, n + 1);
    return message(ch, id, n);
  }

  /** One request on connection `conn` (data centre `dc`, auth key `key`). */
  async answer(req, conn, dc, key) {
    const method = req._;
    const s = readState();
    const background = method === 'messages.getHistory' && req.offsetId > 0 && !req.minId;
    this.count(s, method, dc);
    try {
      this.gate(s, method, background);
      return await this.respond(s, req, conn, dc, key);
    } finally {
      writeState(s);
    }
  }

  async respond(s, q, conn, dc, key) {
    const account = (digits) => s.accounts[digits] || fail('PHONE_NUMBER_INVALID');
    switch (q._) {
      case 'help.getConfig':
        return config();
      case 'auth.sendCode': {
        const acc = account(q.phoneNumber);
        if (acc.dc && acc.dc !== dc) fail(`PHONE_MIGRATE_${acc.dc}`, 303);
        const hash = `h${q.phoneNumber}-${this.hashes.size}`;
        this.hashes.set(hash, q.phoneNumber);
        const type = (s.sendCode && s.sendCode.type) || 'auth.sentCodeTypeApp';
        return { _: 'auth.sentCode', type: { _: type, length: 5 }, phoneCodeHash: hash, timeout: 60, nextType: { _: 'auth.codeTypeSms' } };
      }
      case 'auth.resendCode':
        if (!this.hashes.has(q.phoneCodeHash)) fail('PHONE_CODE_EXPIRED');
        return { _: 'auth.sentCode', type: { _: 'auth.sentCodeTypeSms', length: 5 }, phoneCodeHash: q.phoneCodeHash, timeout: 60 };
      case 'auth.signIn': {
        if (this.hashes.get(q.phoneCodeHash) !== q.phoneNumber) fail('PHONE_CODE_EXPIRED');
        if (q.phoneCode !== s.code) fail('PHONE_CODE_INVALID');
        if (account(q.phoneNumber).password) {
          this.pending.set(key, q.phoneNumber);
          fail('SESSION_PASSWORD_NEEDED', 401);
        }
        return this.signedIn(s, key, q.phoneNumber);
      }
      case 'account.getPassword': {
        const digits = this.pending.get(key);
        const acc = digits ? s.accounts[digits] : null;
        if (!acc || !acc.password) return { _: 'account.password', hasPassword: false, newAlgo: { _: 'passwordKdfAlgoUnknown' }, newSecureAlgo: { _: 'securePasswordKdfAlgoUnknown' }, secureRandom: Buffer.alloc(32) };
        const salt1 = Buffer.from('0102030405060708', 'hex');
        const salt2 = Buffer.from('a1a2a3a4a5a6a7a8', 'hex');
        const v = modPow(SRP_G, passwordX(acc.password, salt1, salt2), SRP_P);
        const k = big(H(bytes(SRP_P), bytes(SRP_G)));
        const b = big(crypto.randomBytes(256)) % SRP_P;
        const B = (k * v + modPow(SRP_G, b, SRP_P)) % SRP_P;
        this.srp = { v, b, B, salt1, salt2 };
        return {
          _: 'account.password',
          hasPassword: true,
          hint: acc.hint || 'usual one',
          currentAlgo: { _: 'passwordKdfAlgoSHA256SHA256PBKDF2HMACSHA512iter100000SHA256ModPow', salt1, salt2, g: 3, p: bytes(SRP_P) },
          srpB: bytes(B),
          srpId: long(77),
          newAlgo: { _: 'passwordKdfAlgoUnknown' },
          newSecureAlgo: { _: 'securePasswordKdfAlgoUnknown' },
          secureRandom: Buffer.alloc(32),
        };
      }
      case 'auth.checkPassword': {
        const digits = this.pending.get(key);
        if (!digits || !this.srp) fail('AUTH_RESTART', 500);
        const { v, b, B, salt1, salt2 } = this.srp;
        const A = big(q.password.A);
        const u = big(H(bytes(A), bytes(B)));
        const S = modPow((A * modPow(v, u, SRP_P)) % SRP_P, b, SRP_P);
        const hp = H(bytes(SRP_P));
        const hg = H(bytes(SRP_G));
        const M1 = H(Buffer.from(hp.map((x, i) => x ^ hg[i])), H(salt1), H(salt2), bytes(A), bytes(B), H(bytes(S)));
        if (!M1.equals(Buffer.from(q.password.M1))) fail('PASSWORD_HASH_INVALID');
        this.pending.delete(key);
        return this.signedIn(s, key, digits);
      }
      case 'auth.exportLoginToken': {
        if (this.scanned.has(key)) {
          this.scanned.delete(key);
          if (s.qr.dc && s.qr.dc !== dc) return { _: 'auth.loginTokenMigrateTo', dcId: s.qr.dc, token: Buffer.from('migrated-token') };
          return this.qrDone(s, key, dc);
        }
        this.qrTokens++;
        s.qrTokens = (s.qrTokens || 0) + 1;
        // The phone scans the code a while later; Telegram tells the session that exported it.
        const timer = setTimeout(() => {
          this.scanned.add(key);
          conn.onUpdate.emit({ _: 'updateShort', update: { _: 'updateLoginToken' }, date: Math.floor(Date.now() / 1000) });
        }, s.qr.scanAfterMs ?? 300);
        timer.unref();
        return { _: 'auth.loginToken', token: Buffer.from(`token-${this.qrTokens}`), expires: Math.floor(Date.now() / 1000) + 30 };
      }
      case 'auth.importLoginToken':
        // The token is only good on the data centre it was moved to.
        if (dc !== s.qr.dc || Buffer.from(q.token).toString() !== 'migrated-token') fail('AUTH_TOKEN_INVALID');
        return this.qrDone(s, key, dc);
      case 'auth.logOut':
        if (s.keys) delete s.keys[key];
        return { _: 'auth.loggedOut' };
      case 'auth.exportAuthorization': {
        const digits = this.user(s, key);
        return { _: 'auth.exportedAuthorization', id: long(q.dcId), bytes: Buffer.from(digits) };
      }
      case 'auth.importAuthorization':
        return this.signedIn(s, key, Buffer.from(q.bytes).toString());
      case 'users.getUsers': {
        const digits = this.user(s, key);
        return [userOf(digits, s.accounts[digits])];
      }
      case 'contacts.resolveUsername': {
        this.user(s, key);
        const ch = s.channels[q.username];
        if (!ch) fail('USERNAME_NOT_OCCUPIED');
        const chat = ch.private ? { _: 'channelForbidden', id: ch.id, accessHash: long(ch.id * 3), title: ch.title, broadcast: true } : channelChat(q.username, ch);
        return { _: 'contacts.resolvedPeer', peer: { _: 'peerChannel', channelId: ch.id }, chats: [chat], users: [] };
      }
      case 'channels.getFullChannel': {
        this.user(s, key);
        const [name, ch] = this.channelByPeer(s, q.channel);
        return {
          _: 'messages.chatFull',
          fullChat: {
            _: 'channelFull',
            id: ch.id,
            about: ch.about,
            participantsCount: ch.subs,
            canViewStats: !!ch.stats,
            statsDc: ch.stats ? 4 : undefined,
            pinnedMsgId: ch.pinned,
            readInboxMaxId: 0,
            readOutboxMaxId: 0,
            unreadCount: 0,
            chatPhoto: { _: 'photoEmpty', id: long(0) },
            notifySettings: { _: 'peerNotifySettings' },
            botInfo: [],
            pts: 1,
          },
          chats: [channelChat(name, ch)],
          users: [],
        };
      }
      case 'messages.getHistory': {
        this.user(s, key);
        const [name, ch] = this.channelByPeer(s, q.peer);
        const out = [];
        for (let id = q.offsetId ? q.offsetId - 1 : ch.posts; id >= 1 && out.length < q.limit; id--) {
          if (id <= (q.minId || 0)) break;
          out.push(this.read(name, ch, id));
        }
        return { _: 'messages.channelMessages', pts: 1, count: ch.posts, messages: out, chats: [channelChat(name, ch)], users: [], topics: [] };
      }
      case 'channels.getMessages': {
        this.user(s, key);
        const [name, ch] = this.channelByPeer(s, q.channel);
        const messages = q.id.map((m) => (m.id >= 1 && m.id <= ch.posts ? this.read(name, ch, m.id) : { _: 'messageEmpty', id: m.id }));
        return { _: 'messages.channelMessages', pts: 1, count: messages.length, messages, chats: [channelChat(name, ch)], users: [], topics: [] };
      }
      case 'upload.getFile': {
        this.user(s, key);
        const file = Buffer.from(`\xff\xd8 thumb ${q.location.id} \xff\xd9`, 'latin1');
        return { _: 'upload.file', type: { _: 'storage.fileJpeg' }, mtime: 0, bytes: file.subarray(q.offset, q.offset + q.limit) };
      }
      case 'stats.getMessageStats': {
        this.user(s, key);
        const [, ch] = this.channelByPeer(s, q.channel);
        if (!ch.stats) fail('CHAT_ADMIN_REQUIRED');
        if (dc !== 4) fail('STATS_MIGRATE_4', 303);
        const data = { columns: [['x', 1, 2, 3, 4], ['y0', 10, 40, 70, 90]], types: { x: 'x', y0: 'line' } };
        return { _: 'stats.messageStats', viewsGraph: { _: 'statsGraph', json: { _: 'dataJSON', data: JSON.stringify(data) } }, reactionsByEmotionGraph: { _: 'statsGraphError', error: 'none' } };
      }
      default:
        fail(`METHOD_NOT_STUBBED_${q._}`, 400);
    }
  }

  qrDone(s, key, dc) {
    const acc = account(s, s.qr.phone);
    if (acc.password) {
      this.pending.set(key, s.qr.phone);
      fail('SESSION_PASSWORD_NEEDED', 401);
    }
    s.signedInOnDc = dc;
    return { _: 'auth.loginTokenSuccess', authorization: this.signedIn(s, key, s.qr.phone) };
  }
}

function account(s, digits) {
  return s.accounts[digits] || fail('PHONE_NUMBER_INVALID');
}

/** Telegram's config: the data centres a move may go to (never dialled here). */
function config() {
  const now = Math.floor(Date.now() / 1000);
  return {
    _: 'config',
    date: now,
    expires: now + 86400,
    testMode: false,
    thisDc: 2,
    dcOptions: [1, 2, 3, 4, 5].map((id) => ({ _: 'dcOption', id, ipAddress: `127.0.0.${id}`, port: 443 })),
    dcTxtDomainName: '',
    chatSizeMax: 200,
    megagroupSizeMax: 200000,
    forwardedCountMax: 100,
    onlineUpdatePeriodMs: 120000,
    offlineBlurTimeoutMs: 5000,
    offlineIdleTimeoutMs: 30000,
    onlineCloudTimeoutMs: 300000,
    notifyCloudDelayMs: 30000,
    notifyDefaultDelayMs: 1500,
    pushChatPeriodMs: 60000,
    pushChatLimit: 2,
    editTimeLimit: 172800,
    revokeTimeLimit: 172800,
    revokePmTimeLimit: 172800,
    ratingEDecay: 2419200,
    stickersRecentLimit: 200,
    channelsReadMediaPeriod: 604800,
    callReceiveTimeoutMs: 20000,
    callRingTimeoutMs: 90000,
    callConnectTimeoutMs: 30000,
    callPacketTimeoutMs: 10000,
    meUrlPrefix: 'https://t.me/',
    captionLengthMax: 1024,
    messageLengthMax: 4096,
    webfileDcId: 4,
  };
}

const fake = new FakeTelegram();

function newKey(conn) {
  const key = crypto.randomBytes(256);
  conn.setAuthKey(key);
  // As after a key exchange: the data centre's manager stores the key and hands it to its other pools.
  conn.onKeyChange.emit([0, key]);
}

/** The connections: never dialled; requests are answered by the fake Telegram. */
function patch({ MultiSessionConnection }, { SessionConnection }) {
  SessionConnection.prototype.connect = function connect() {};
  SessionConnection.prototype.reconnect = function reconnect() {};
  MultiSessionConnection.prototype.connect = function connect() {};
  MultiSessionConnection.prototype.ensureConnected = function ensureConnected() {};
  MultiSessionConnection.prototype.requestAuth = function requestAuth() {
    if (!this._authKey) newKey(this);
  };
  MultiSessionConnection.prototype.sendRpc = async function sendRpc(request) {
    if (!this._authKey) {
      if (this.params.isMainConnection) newKey(this);
      else this.onRequestAuth.emit(0);
    }
    await new Promise((r) => setImmediate(r));
    const key = Buffer.from(this._authKey).toString('hex').slice(0, 32);
    try {
      return await fake.answer(request, this, this.params.dc.id, key);
    } catch (err) {
      if (err instanceof RpcFailure) return err.rpc;
      throw err;
    }
  };
}

let patched = null;
// Every client the engine makes waits until the connections are patched.
setClientOptionsHook(async (opts) => {
  patched = patched || Promise.all([coreModule('multi-session-connection.js'), coreModule('session-connection.js')]).then(([a, b]) => patch(a, b));
  await patched;
  return opts;
});

module.exports = { STATE };
