// Handles that fail on purpose, each the way a real account meets that
// failure, so every status banner can be seen and tested.

/** username -> (request name) -> error text */
export const FAILING_HANDLES: Readonly<Record<string, (request: string) => string>> = {
  private_lounge: (req) => `CHANNEL_PRIVATE: The channel specified is private and you lack permission to access it (caused by ${req})`,
  deleted_channel: (req) => `CHANNEL_INVALID: This channel was deleted by its owner (caused by ${req})`,
  flood_wait_demo: (req) => `FLOOD_WAIT_37: A wait of 37 seconds is required (caused by ${req})`,
  lost_connection: () => 'Cannot connect to Telegram: ECONNRESET (the server closed the connection)',
  expired_session: (req) => `AUTH_KEY_UNREGISTERED: The key is not registered in the system (caused by ${req})`,
};

/** The failure for `username`, or null when it behaves normally. */
export function failureFor(username: string, request: string): string | null {
  const make = Object.prototype.hasOwnProperty.call(FAILING_HANDLES, username) ? FAILING_HANDLES[username] : undefined;
  return make ? make(request) : null;
}
