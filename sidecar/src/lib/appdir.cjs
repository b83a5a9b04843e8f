'use strict';
// Where the engine keeps its files. The shell resolves the same folder for its
// crash log and media scheme, so the rule must match it exactly.
const path = require('node:path');

/** The application data directory: KORVANE_APP_DIR, else $APPDATA/Korvane, else $HOME/AppData/Roaming/Korvane. */
function appDataDir(env = process.env) {
  if (env.KORVANE_APP_DIR) return env.KORVANE_APP_DIR;
  if (env.APPDATA) return path.join(env.APPDATA, 'Korvane');
  return path.join(env.HOME || '', 'AppData', 'Roaming', 'Korvane');
}

/** The media folder the page loads post images from. */
function mediaDir(env = process.env) {
  return path.join(appDataDir(env), 'media');
}

module.exports = { appDataDir, mediaDir };
