// Splits a byte stream into lines at line feeds. Works on bytes, not on text,
// so a multi-byte character split across two chunks is decoded whole, and a
// long line is joined once rather than re-concatenated on every chunk.

/** Options of a splitter: `bytes` hands lines over as Buffers, undecoded. */
export interface LineSplitterOptions {
  bytes?: boolean;
}

export class LineSplitter {
  private readonly onLine: (line: string | Buffer) => void;
  private readonly bytes: boolean;
  private parts: Buffer[] = [];

  /** `onLine` is called with each line, without its line feed or a carriage return before it. */
  constructor(onLine: (line: string | Buffer) => void, { bytes = false }: LineSplitterOptions = {}) {
    this.onLine = onLine;
    this.bytes = bytes;
  }

  /** Feeds one chunk of the stream. */
  push(chunk: Buffer): void {
    let start = 0;
    for (;;) {
      const nl = chunk.indexOf(0x0a, start);
      if (nl < 0) break;
      let piece = chunk.subarray(start, nl);
      if (this.parts.length) {
        this.parts.push(piece);
        piece = Buffer.concat(this.parts);
        this.parts = [];
      }
      this.emit(piece);
      start = nl + 1;
    }
    if (start < chunk.length) this.parts.push(chunk.subarray(start));
  }

  /** Flushes a last line that has no line feed. */
  end(): void {
    if (this.parts.length) {
      const rest = Buffer.concat(this.parts);
      this.parts = [];
      if (rest.length) this.emit(rest);
    }
  }

  private emit(buf: Buffer): void {
    const end = buf.length && buf[buf.length - 1] === 0x0d ? buf.length - 1 : buf.length;
    this.onLine(this.bytes ? buf.subarray(0, end) : buf.toString('utf8', 0, end));
  }
}
