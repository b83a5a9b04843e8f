// Texts the login screen shows for a failed request.

type Lookup = (key: string, params?: Record<string, unknown>) => string;

/** The failure's text: the rejection when it is a text, else its message or errorMessage. */
export function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object') {
    const { message, errorMessage } = error as { message?: unknown; errorMessage?: unknown };
    if (message) return String(message);
    if (errorMessage) return String(errorMessage);
  }
  return '';
}

/** A flood wait reads as a wait in seconds; an empty failure as "Failed to send code". */
export function floodAwareText(t: Lookup, error: unknown): string {
  const text = failureText(error);
  const flood = /FLOOD_WAIT_(\d+)/.exec(text);
  if (flood) return t('login.error.floodWait', { sec: flood[1] });
  return text || t('login.error.sendFailed');
}
