'use strict';
// The atlas's number crunching off the engine's main thread, so that store
// operations and other commands are answered while a map is being built.
// `MathWorker` runs one task at a time in a worker thread; the same file is
// the worker's entry.

const { Worker, isMainThread, parentPort } = require('node:worker_threads');

if (!isMainThread && parentPort) {
  const { fitLocalModel } = require('./local_model.cjs');
  const { projectAndCluster, cluster } = require('./project.cjs');
  const { buildIvf } = require('./search.cjs');
  const tasks = {
    fit({ texts, options }) {
      const { model, vectors, dims } = fitLocalModel(texts, options);
      const components = Float32Array.from(model.components);
      const idf = Float64Array.from(model.idf);
      return {
        value: { vocab: [...model.vocab.keys()], idf, components, dims, vectors },
        transfer: [components.buffer, idf.buffer, vectors.buffer],
      };
    },
    ivf({ vectors, n, dims }) {
      const ivf = buildIvf(vectors, n, dims);
      return { value: ivf, transfer: ivf ? [ivf.centroids.buffer, ivf.offsets.buffer, ivf.members.buffer] : [] };
    },
    cluster({ vectors, n, dims }) {
      const out = cluster(vectors, n, dims);
      return { value: out, transfer: [out.labels.buffer] };
    },
    project({ vectors, n, dims, options }, id) {
      const out = projectAndCluster(vectors, n, dims, {
        ...options,
        onEpoch: (done, total) => parentPort.postMessage({ id, epoch: { done, total } }),
      });
      return { value: out, transfer: [out.coords.buffer, out.labels.buffer] };
    },
  };
  parentPort.on('message', ({ id, task, input }) => {
    try {
      const { value, transfer } = tasks[task](input, id);
      parentPort.postMessage({ id, value }, transfer);
    } catch (err) {
      parentPort.postMessage({ id, error: String((err && err.message) || err) });
    }
  });
}

/** A worker thread for the atlas's heavy computations, started on first use. */
class MathWorker {
  /** `idleMs`: how long the thread outlives its last task (its heap goes with it). */
  constructor({ idleMs = 5000 } = {}) {
    this.worker = null;
    this.next = 1;
    this.pending = new Map();
    this.idleMs = idleMs;
    this.idleTimer = null;
  }

  start() {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    if (this.worker) return this.worker;
    const w = new Worker(__filename);
    w.unref();
    w.on('message', (msg) => {
      const p = this.pending.get(msg.id);
      if (!p) return;
      if (msg.epoch) return p.onEpoch && p.onEpoch(msg.epoch.done, msg.epoch.total);
      this.pending.delete(msg.id);
      if (msg.error !== undefined) p.reject(new Error(msg.error));
      else p.resolve(msg.value);
      if (this.pending.size === 0) this.stopWhenIdle(w);
    });
    // A thread ended on purpose, or replaced since, has nothing left to fail.
    const failAll = (err) => {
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

  run(task, input, { onEpoch, transfer = [] } = {}) {
    const w = this.start();
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onEpoch });
      w.postMessage({ id, task, input }, transfer);
    });
  }

  /** Local model over texts: `{ vocab: string[], idf, components, dims, vectors }`. */
  fit(texts, options = {}) {
    return this.run('fit', { texts, options });
  }

  /** The coarse search index of n unit vectors, or null when brute force will do. */
  ivf(vectors, n, dims) {
    return this.run('ivf', { vectors, n, dims });
  }

  /** Map and clusters of n unit vectors: `{ coords, labels, topics }`. */
  project(vectors, n, dims, options = {}, onEpoch) {
    return this.run('project', { vectors, n, dims, options }, { onEpoch });
  }

  /** Topics alone, as `project` finds them: `{ labels, topics }`. */
  cluster(vectors, n, dims) {
    return this.run('cluster', { vectors, n, dims });
  }

  /** Ends the thread `w` unless another task arrives within `idleMs`. */
  stopWhenIdle(w) {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (this.worker === w && this.pending.size === 0) this.stop();
    }, this.idleMs);
    this.idleTimer.unref();
  }

  stop() {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = null;
    if (this.worker) this.worker.terminate();
    this.worker = null;
  }
}

module.exports = { MathWorker };
