// What the Agent API tab derives from the engine's local API status.

/** The local API status record as the engine reports it (fields read by the tab). */
export interface LocalApiStatus {
  running?: boolean;
  url?: string;
  configured_port?: number;
  token?: string;
  discovery_file?: string;
  mcp_shim?: string;
}

export const DEFAULT_AGENT_PORT = 8787;

/** The port field's text after input: digits only, at most five of them. */
export function filterPort(text: string): string {
  return text.replace(/\D/g, '').slice(0, 5);
}

/** Arguments of `local_api_configure` for the start/stop button; an empty or zero port is left out. */
export function configureArgs(running: boolean, portText: string): { enabled: boolean; port?: number } {
  const port = Number(portText);
  return portText && port ? { enabled: !running, port } : { enabled: !running };
}

/** The server's address: its `url`, else the loopback address with the configured or default port. */
export function serverAddress(status: LocalApiStatus | null): string {
  if (status?.url) return status.url;
  return `http://127.0.0.1:${status?.configured_port || DEFAULT_AGENT_PORT}`;
}

/** A command line that calls the health endpoint with the token. */
export function curlCommand(address: string, token: string): string {
  return `curl -s -H "Authorization: Bearer ${token}" ${address}/v1/health`;
}

/** The command that registers the MCP shim with an agent. */
export function mcpCommand(status: LocalApiStatus | null): string {
  return `claude mcp add korvane -- node ${status?.mcp_shim || 'sidecar/mcp-shim.cjs'}`;
}

/**
 * The token as the tab shows it: its first and last four characters. The
 * copy buttons carry the whole token; it is never put on screen in full.
 */
export function maskToken(token: string | undefined): string {
  if (!token) return '—';
  return token.length > 12 ? `${token.slice(0, 4)}…${token.slice(-4)}` : '•'.repeat(token.length);
}
