// Test doubles for the shell's IPC global and the bridge built on it. Only
// tests import this module.
import { createElectronAPI, type ElectronAPI } from './electronApi';
import type { KorvaneIpc } from './ipc';

type Handler = (payload: unknown) => void;

/** One recorded `invoke`. */
export interface InvokeCall {
  cmd: string;
  args?: Record<string, unknown>;
}

/** A scripted answer to an engine command: a value, or a function of the arguments; throw to reject. */
export type EngineScript = Record<string, unknown | ((args: Record<string, any>) => unknown)>;

/**
 * An in-memory IPC global. Native commands are answered from `commands`
 * (store commands from `store`, `telethon_execute` from `engine`); event
 * registrations confirm at once unless `holdConfirmations` is set, in which
 * case `confirmAll()` releases them.
 */
export class FakeIpc implements KorvaneIpc {
  calls: InvokeCall[] = [];
  store = new Map<string, unknown>();
  engine: EngineScript = {};
  commands: Record<string, (args?: Record<string, unknown>) => unknown> = {};
  holdConfirmations = false;
  private nextId = 1;
  private registrations = new Map<number, { event: string; handler: Handler }>();
  private held: Array<() => void> = [];

  async invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const own = this.commands[cmd];
    if (own) return own(args);
    switch (cmd) {
      case 'store_get':
        return this.store.has(String(args?.key)) ? this.store.get(String(args?.key)) : null;
      case 'store_set':
        this.store.set(String(args?.key), args?.value);
        return null;
      case 'store_delete':
        this.store.delete(String(args?.key));
        return null;
      case 'telethon_execute': {
        const name = String(args?.command);
        if (!(name in this.engine)) throw new Error(`unknown command: ${name}`);
        const answer = this.engine[name];
        return typeof answer === 'function' ? answer((args?.args ?? {}) as Record<string, any>) : answer;
      }
      default:
        return null;
    }
  }

  listen(event: string, handler: Handler): Promise<number> {
    const id = this.nextId++;
    return new Promise((resolve) => {
      const confirm = () => {
        this.registrations.set(id, { event, handler });
        resolve(id);
      };
      if (this.holdConfirmations) this.held.push(confirm);
      else confirm();
    });
  }

  async unlisten(_event: string, id: number): Promise<void> {
    this.registrations.delete(id);
  }

  /** Confirms every registration held back so far. */
  confirmAll(): void {
    const held = this.held;
    this.held = [];
    held.forEach((confirm) => confirm());
  }

  /** Delivers an event to every confirmed registration of it. */
  emit(event: string, payload?: unknown): void {
    for (const { event: name, handler } of [...this.registrations.values()]) {
      if (name === event) handler(payload);
    }
  }

  /** Number of confirmed registrations of `event`. */
  listeners(event: string): number {
    return [...this.registrations.values()].filter((r) => r.event === event).length;
  }

  /** The engine commands sent so far, with their arguments. */
  engineCalls(): Array<{ command: string; args: Record<string, any> }> {
    return this.calls
      .filter((c) => c.cmd === 'telethon_execute')
      .map((c) => ({ command: String(c.args?.command), args: (c.args?.args ?? {}) as Record<string, any> }));
  }
}

/** A bridge over a fresh FakeIpc, for component tests. */
export function createFakeBridge(mediaDir = ''): { ipc: FakeIpc; api: ElectronAPI } {
  const ipc = new FakeIpc();
  return { ipc, api: createElectronAPI(ipc, () => mediaDir) };
}

/** Lets pending promise callbacks run. */
export async function flush(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

/** One engine command a page test saw sent. */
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

/**
 * A bridge over a fresh FakeIpc, with an in-memory store, recorded engine calls
 * and events a test can send, for handing to a screen as the app root would.
 */
export function createFakeApi({ store: initial = {}, engine }: FakeApiOptions = {}) {
  const ipc = new FakeIpc();
  for (const [key, value] of Object.entries(initial)) ipc.store.set(key, value);
  const calls: EngineCall[] = [];
  ipc.commands.telethon_execute = async (args) => {
    const call = { command: String(args?.command), args: (args?.args ?? {}) as Record<string, any> };
    calls.push(call);
    return engine ? engine(call.command, call.args) : { status: 'ok' };
  };
  const api = createElectronAPI(ipc, () => '');
  // Menu listeners are counted the moment they come and go, without waiting
  // for the shell's confirmation.
  const menu = new Set<() => void>();
  api.menu = {
    onAddChannel: (cb) => {
      menu.add(cb);
      return () => void menu.delete(cb);
    },
  };
  return {
    ipc,
    api,
    store: ipc.store,
    calls,
    commands: () => calls.map((c) => c.command),
    fireMenuAddChannel: () => menu.forEach((cb) => cb()),
    menuListeners: () => menu.size,
    emitProgress: (payload: unknown) => ipc.emit('telethon:progress', payload),
    emitEngineState: (payload: unknown) => ipc.emit('engine:state', payload),
  };
}

/** `createFakeApi`'s bridge installed as the page-global `electronAPI`, as the app root finds it. */
export function installFakeApi(options: FakeApiOptions = {}) {
  const fake = createFakeApi(options);
  window.electronAPI = fake.api;
  return fake;
}

/** Removes the page-global bridge a test installed. */
export function removeFakeApi(): void {
  delete window.electronAPI;
}
