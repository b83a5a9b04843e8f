// How the engine process ends besides the end of its input: on SIGTERM and
// SIGINT (the shell's last resort, a parent-death signal, Ctrl-C), and when
// its parent is gone, which shows as a closed standard error. Each of these
// runs the same orderly shutdown the end of input does (agent API and its
// discovery file, database, exit).
//
// The diagnostics log lives here too because it is how a vanished parent
// shows first: once standard error is closed, writing to it must neither
// throw nor raise an 'error' that the uncaught-exception handler would log
// again, for ever.

/** Ends the engine with an exit code; called at most once per cause. */
export type Shutdown = (code: number) => unknown;


export class Lifecycle {
  private readonly prefix: string;
  private logClosed = false;
  private shutdown: Shutdown | null = null;
  private ending = false;

  /** `prefix` starts every log line. */
  constructor(prefix = '[engine]') {
    this.prefix = prefix;
    process.stderr.on('error', () => this.parentGone());
  }

  /** Writes one diagnostics line to standard error; silent once it is closed. */
  readonly log = (msg: string): void => {
    if (this.logClosed) return;
    try {
      process.stderr.write(`${this.prefix} ${msg}\n`);
    } catch {
      this.parentGone();
    }
  };

  /**
   * From now on SIGTERM, SIGINT and a vanished parent run `shutdown(0)`; a
   * second signal while it runs exits at once.
   */
  endWith(shutdown: Shutdown): void {
    this.shutdown = shutdown;
    const onSignal = (signal: NodeJS.Signals) => {
      if (this.ending) process.exit(0);
      this.log(`${signal}: shutting down`);
      this.end();
    };
    process.on('SIGTERM', onSignal);
    process.on('SIGINT', onSignal);
  }

  private parentGone(): void {
    this.logClosed = true;
    this.end();
  }

  private end(): void {
    if (this.ending || !this.shutdown) return;
    this.ending = true;
    void Promise.resolve()
      .then(() => this.shutdown?.(0))
      .catch(() => process.exit(0));
  }
}
