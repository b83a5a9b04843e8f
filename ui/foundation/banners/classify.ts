// Turns an engine failure text into the banner to show and the sync status to adopt.

/** Banner kinds raised by the classifier and the channel view. */
export type ClassifiedType = 'rateLimit' | 'authExpired' | 'channelPrivate' | 'channelDeleted' | 'connection' | 'scanFailed';

/** Every banner kind, including the export's own. */
export type BannerType = ClassifiedType | 'exportFailed';

/** The sync status a classified failure puts the channel view in. */
export type StatusKind = 'error' | 'expired' | 'offline';

export interface Classification {
  type: ClassifiedType;
  /** The text the banner shows. */
  message: string;
  statusKind: StatusKind;
  /** Same as `statusKind`. */
  status: StatusKind;
}

export const NETWORK_MESSAGE =
  'Network blip while talking to Telegram. The cached snapshot is still here; we\u2019ll retry when the connection is back.';

interface Rule {
  type: ClassifiedType;
  words: Array<string | RegExp>;
  statusKind: StatusKind;
  message: (text: string) => string;
}

const asIs = (text: string) => text;

// Tried in order; the first rule with a matching word decides.
const RULES: Rule[] = [
  {
    type: 'rateLimit',
    words: ['FloodWait', 'Too Many Requests', /wait of \d/i, 'flood'],
    statusKind: 'error',
    message: asIs,
  },
  {
    type: 'authExpired',
    words: ['AuthKeyUnregistered', 'AUTH_KEY', 'not authorized', 'SESSION_REVOKED'],
    statusKind: 'expired',
    message: (text) => `Your Telegram session is no longer authorised. Sign in again to refresh. (${text})`,
  },
  {
    type: 'channelPrivate',
    words: ['ChannelPrivate', 'CHANNEL_PRIVATE', 'not a participant', 'CHAT_ADMIN_REQUIRED'],
    statusKind: 'error',
    message: asIs,
  },
  {
    type: 'channelDeleted',
    words: ['ChannelInvalid', 'CHANNEL_INVALID', 'USERNAME_NOT_OCCUPIED', 'USERNAME_INVALID', 'deleted', 'not found', 'Cannot find any entity'],
    statusKind: 'error',
    message: asIs,
  },
  {
    type: 'connection',
    words: ['network', 'timeout', 'getaddrinfo', 'ENOTFOUND', 'ECONNRESET', 'ECONNREFUSED', 'offline', 'Cannot connect', 'Server closed the connection'],
    statusKind: 'offline',
    message: () => NETWORK_MESSAGE,
  },
];

function matches(lower: string, word: string | RegExp): boolean {
  return typeof word === 'string' ? lower.includes(word.toLowerCase()) : word.test(lower);
}

/** The text of a failure: its `message` when it has one, else the value itself as text. */
export function errorText(error: unknown): string {
  if (error === null || error === undefined) return '';
  if (typeof error === 'object' && 'message' in error && typeof (error as { message: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/**
 * Classifies a failure text (an absent text counts as empty). Never fails: a
 * failure handed over whole is read as its text first.
 */
export function classifyError(text: unknown): Classification {
  const source = typeof text === 'string' ? text : errorText(text);
  const lower = source.toLowerCase();
  const rule = RULES.find((r) => r.words.some((word) => matches(lower, word)));
  const type = rule?.type ?? 'scanFailed';
  const statusKind = rule?.statusKind ?? 'error';
  return { type, message: rule ? rule.message(source) : source, statusKind, status: statusKind };
}
