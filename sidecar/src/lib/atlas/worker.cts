// The atlas's number crunching off the engine's main thread, so that store
// operations and other commands are answered while a map is being built.
// `MathWorker` runs one task at a time in a worker thread; the same file is
// the worker's entry.

import { Worker, isMainThread, parentPort, type TransferListItem } from 'node:worker_threads';
import type { FitOptions } from './local_model.cjs';
import type { Clusters, Placement, ProjectOptions, Projection } from './project.cjs';
import type { Ivf } from './search.cjs';

/** A fitted local model as it crosses threads: the vocabulary as a list. */
export interface FittedModel {
  vocab: string[];
  idf: Float64Array;
  components: Float32Array;
  dims: number;
  vectors: Float32Array;
}

/** Each task's input and answer. */
interface Tasks {
  fit: { input: { texts: string[]; options: FitOptions }; value: FittedModel };
  embed: { input: { model: Omit<FittedModel, 'vectors'>; texts: string[] }; value: Float32Array };
  ivf: { input: { vectors: Float32Array; n: number; dims: number }; value: Ivf | null };
  cluster: { input: { vectors: Float32Array; n: number; dims: number }; value: Clusters };
  project: { input: { vectors: Float32Array; n: number; dims: number; options: Omit<ProjectOptions, 'onEpoch'> }; value: Projection };
  names: { input: { texts: string[]; labels: ArrayLike<number>; k: number }; value: string[] };
  place: {
    input: { fitted: Float32Array; s: number; rest: Float32Array; m: number; dims: number; coords: Float64Array; labels: Int32Array; topics: number; part: number };
    value: null;
  };
}
type TaskName = keyof Tasks;

/** What the thread answers: a task's value or error, a progress beat of a projection, or a part of a placement. */
type Reply =
  | { id: number; value: unknown }
  | { id: number; error: string }
  | { id: number; epoch: { done: number; total: number } }
  | { id: number; part: { from: number; placed: Placement } };

/** The buffers of arrays made on this thread, handed over rather than copied. */
function buffers(...arrays: { buffer: ArrayBufferLike }[]): ArrayBuffer[] {
  return arrays.map((a) => a.buffer as ArrayBuffer);
}

if (!isMainThread && parentPort) {
  const port = parentPort;
  // Loaded here only: the engine's own thread never needs the math.
  const { fitLocalModel, embedAll } = require('./local_model.cjs') as typeof import('./local_model.cjs');
  const { projectAndCluster, cluster, placeRows } = require('./project.cjs') as typeof import('./project.cjs');
  const { buildIvf } = require('./search.cjs') as typeof import('./search.cjs');
  const { distinctiveNames } = require('./naming.cjs') as typeof import('./naming.cjs');
  type Done<T extends TaskName> = { value: Tasks[T]['value']; transfer: TransferListItem[] };
  const tasks: { [T in TaskName]: (input: Tasks[T]['input'], id: number) => Done<T> } = {
    fit({ texts, options }) {
      const { model, vectors, dims } = fitLocalModel(texts, options);
      const components = Float32Array.from(model.components);
      const idf = Float64Array.from(model.idf);
      return {
        value: { vocab: [...model.vocab.keys()], idf, components, dims, vectors },
        transfer: buffers(components, idf, vectors),
      };
    },
    embed({ model, texts }) {
      const vectors = embedAll({ ...model, vocab: new Map(model.vocab.map((f, i) => [f, i])) }, texts);
      return { value: vectors, transfer: buffers(vectors) };
    },
    ivf({ vectors, n, dims }) {
      const ivf = buildIvf(vectors, n, dims);
      return { value: ivf, transfer: ivf ? buffers(ivf.centroids, ivf.offsets, ivf.members) : [] };
    },
    cluster({ vectors, n, dims }) {
      const out = cluster(vectors, n, dims);
      return { value: out, transfer: buffers(out.labels) };
    },
    names({ texts, labels, k }) {
      return { value: distinctiveNames(texts, labels, k), transfer: [] };
    },
    project({ vectors, n, dims, options }, id) {
      const out = projectAndCluster(vectors, n, dims, {
        ...options,
        onEpoch: (done, total) => port.postMessage({ id, epoch: { done, total } } satisfies Reply),
      });
      return { value: out, transfer: buffers(out.coords, out.labels) };
    },
    place({ fitted, s, rest, m, dims, coords, labels, topics, part }, id) {
      placeRows(fitted, s, rest, m, dims, coords, labels, topics, {
        part,
        onPart: (from, placed) => port.postMessage({ id, part: { from, placed } } satisfies Reply, buffers(placed.coords, placed.labels)),
      });
      return { value: null, transfer: [] };
    },
  };
  port.on('message', ({ id, task, input }: { id: number; task: TaskName; input: never }) => {
    try {
      const { value, transfer } = tasks[task](input, id);
      port.postMessage({ id, value } satisfies Reply, transfer);
    } catch (err) {
      port.postMessage({ id, error: String((err instanceof Error && err.message) || err) } satisfies Reply);
    }
  });
}

interface Pending {
  resolve(value: unknown): void;
  reject(err: Error): void;
  onEpoch?: (done: number, total: number) => void;
  onPart?: (from: number, placed: Placement) => void;
}

/** A worker thread for the atlas's heavy computations, started on first use. */
export class MathWorker {
  /** The running thread, or null between tasks once it has ended. */
  worker: Worker | null = null;
  private next = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly idleMs: number;
  private idleTimer: NodeJS.Timeout | null = null;

  /** `idleMs`: how long the thread outlives its last task (its heap goes with it). */
  constructor({ idleMs = 5000 }: { idleMs?: number } = {}) {
    this.idleMs = idleMs;
  }

  private start(): Worker {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    if (this.worker) return this.worker;
    const w = new Worker(__filename);
    w.unref();
    w.on('message', (msg: Reply) => {
      const p = this.pending.get(msg.id);
      if (!p) return;
      if ('epoch' in msg) {
        if (p.onEpoch) p.onEpoch(msg.epoch.done, msg.epoch.total);
        return;
      }
      if ('part' in msg) {
        if (p.onPart) p.onPart(msg.part.from, msg.part.placed);
        return;
      }
      this.pending.delete(msg.id);
      if ('error' in msg) p.reject(new Error(msg.error));
      else p.resolve(msg.value);
      if (this.pending.size === 0) this.stopWhenIdle(w);
    });
    // A thread ended on purpose, or replaced since, has nothing left to fail.
    const failAll = (err: Error): void => {
      if (this.worker !== w) return;
      this.worker = null;
      for (const p of this.pending.values()) p.reject(err);
      this.pending.clear();
    };
    w.on('error', failAll);
    w.on('exit', (code) => failAll(new Error(`atlas worker stopped (${code})`)));
    this.worker = w;
    return w;
  }

  private run<T extends TaskName>(task: T, input: Tasks[T]['input'], { onEpoch, onPart, transfer = [] }: Pick<Pending, 'onEpoch' | 'onPart'> & { transfer?: ArrayBuffer[] } = {}): Promise<Tasks[T]['value']> {
    const w = this.start();
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (value: unknown) => void, reject, onEpoch, onPart });
      w.postMessage({ id, task, input }, transfer);
    });
  }

  /** Local model over texts: `{ vocab: string[], idf, components, dims, vectors }`. */
  fit(texts: string[], options: FitOptions = {}): Promise<FittedModel> {
    return this.run('fit', { texts, options });
  }

  /** The vectors of `texts` in a fitted local model's space, without fitting it again. */
  embed(model: Omit<FittedModel, 'vectors'>, texts: string[]): Promise<Float32Array> {
    return this.run('embed', { model, texts });
  }

  /** The coarse search index of n unit vectors, or null when brute force will do. */
  ivf(vectors: Float32Array, n: number, dims: number): Promise<Ivf | null> {
    return this.run('ivf', { vectors, n, dims });
  }

  /** Map and clusters of n unit vectors: `{ coords, labels, topics }`. */
  project(vectors: Float32Array, n: number, dims: number, options: Omit<ProjectOptions, 'onEpoch'> = {}, onEpoch?: (done: number, total: number) => void): Promise<Projection> {
    return this.run('project', { vectors, n, dims, options }, { onEpoch });
  }

  /**
   * Places m posts (`rest`) on a map fitted on s others (`fitted`, at
   * `coords` with topics `labels`), `part` at a time: `onPart(from, placed)`
   * gets each part as soon as it is placed, in order. The input's arrays are
   * handed over to the thread, not copied: the caller must not use them again.
   */
  place(
    input: { fitted: Float32Array; s: number; rest: Float32Array; m: number; dims: number; coords: Float64Array; labels: Int32Array; topics: number; part: number },
    onPart: (from: number, placed: Placement) => void,
  ): Promise<null> {
    return this.run('place', input, { onPart, transfer: buffers(input.fitted, input.rest, input.coords, input.labels) });
  }

  /** Topics alone, as `project` finds them: `{ labels, topics }`. */
  cluster(vectors: Float32Array, n: number, dims: number): Promise<Clusters> {
    return this.run('cluster', { vectors, n, dims });
  }

  /**
   * Each cluster's name of its most distinctive words. Stemming the words of
   * every post held the engine's thread for seconds at a time with 30,000
   * posts (100 channels' topic profiles), and store replies waited behind it
   * (bench/shell/scale.bench.mjs, switch figure).
   */
  names(texts: string[], labels: ArrayLike<number>, k: number): Promise<string[]> {
    return this.run('names', { texts, labels, k });
  }

  /** Ends the thread `w` unless another task arrives within `idleMs`. */
  private stopWhenIdle(w: Worker): void {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (this.worker === w && this.pending.size === 0) this.stop();
    }, this.idleMs);
    this.idleTimer.unref();
  }

  stop(): void {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    if (this.worker) this.worker.terminate();
    this.worker = null;
  }
}
