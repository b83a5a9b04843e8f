// Telegram refuses a connection whose app credentials are malformed; so do we,
// before anything else happens, with a text that says which one is wrong.

const API_ID = /^[0-9]{1,12}$/;
const API_HASH = /^[0-9a-f]{32}$/i;

/** Throws API_ID_INVALID naming the malformed credentials; returns the API ID as a number. */
export function checkApiCredentials(args: { api_id?: unknown; api_hash?: unknown }): number {
  const id = typeof args.api_id === 'number' && Number.isSafeInteger(args.api_id) && args.api_id > 0 ? String(args.api_id) : args.api_id;
  const problems: string[] = [];
  if (typeof id !== 'string' || !API_ID.test(id) || Number(id) === 0) problems.push('api_id must be a number made of digits');
  if (typeof args.api_hash !== 'string' || !API_HASH.test(args.api_hash)) problems.push('api_hash must be 32 hexadecimal characters');
  if (problems.length) throw new Error(`API_ID_INVALID: ${problems.join('; ')}`);
  return Number(id);
}
