'use strict';
// Test-only preload: the engine's MTProto client dials KORVANE_TG_TEST_DC
// ("127.0.0.1:port", a server the test runs) instead of Telegram's data centres.
const { setClientOptionsHook } = require('../dist/lib/telegram/client.cjs');

const [host, port] = String(process.env.KORVANE_TG_TEST_DC || '').split(':');
if (!host || !port) throw new Error('KORVANE_TG_TEST_DC must be host:port');
setClientOptionsHook((opts) => {
  const dc = { id: 2, ipAddress: host, port: Number(port) };
  return { ...opts, defaultDcs: { main: dc, media: dc } };
});
