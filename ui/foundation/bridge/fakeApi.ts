// A scripted `electronAPI` for component tests: an in-memory store, recorded
// engine calls and a menu event that tests can fire.
import { vi } from 'vitest';
import type { ElectronAPI } from './electronApi';

export interface EngineCall {
  command: string;
  args: Record<string, any>;
}

export interface FakeApiOptions {
  /** Initial store contents. */
  store?: Record<string, unknown>;
  /** Answers one engine command; the default answers `{status: "ok"}`. */
  engine?: (command: string, args: Record<string, any>) => unknown | Promise<unknown>;
}

export function installFakeApi({ store: initial = {}, engine }: FakeApiOptions = {}) {
  const store = new Map<string, unknown>(Object.entries(initial));
  const calls: EngineCall[] = [];
  const menu = new Set<() => void>();
  const none = () => () => {};
  const api = {
    telethon: {
      execute: vi.fn(async (command: string, args: Record<string, any> = {}) => {
        calls.push({ command, args });
        return engine ? engine(command, args) : { status: 'ok' };
      }),
      onProgress: none,
    },
    store: {
      get: vi.fn(async (key: string) => store.get(key)),
      set: vi.fn(async (key: string, value: unknown) => {
        store.set(key, value);
      }),
      delete: vi.fn(async (key: string) => {
        store.delete(key);
      }),
    },
    updater: { check: vi.fn(), install: vi.fn(), currentVersion: vi.fn(async () => '1.5.2'), on: none },
    menu: {
      onAddChannel: (cb: () => void) => {
        menu.add(cb);
        return () => menu.delete(cb);
      },
    },
    mediaSrc: () => '',
    openExternal: vi.fn(),
  } as unknown as ElectronAPI;
  window.electronAPI = api;
  return {
    api,
    store,
    calls,
    commands: () => calls.map((c) => c.command),
    fireMenuAddChannel: () => menu.forEach((cb) => cb()),
    menuListeners: () => menu.size,
  };
}

export function removeFakeApi(): void {
  delete window.electronAPI;
}
