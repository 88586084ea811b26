// Cuts a byte stream into LF-ended lines. Bytes are kept until their line is
// complete, so a UTF-8 character split across two chunks decodes whole, and a
// last line without its LF is never handed on (it is no message).
export class LineSplitter {
  private parts: Buffer[] = [];

  /** Calls `onLine` with each line that `chunk` completes, without its LF. */
  push(chunk: Buffer, onLine: (line: string) => void): void {
    let start = 0;
    for (let end = chunk.indexOf(0x0a); end !== -1; end = chunk.indexOf(0x0a, start)) {
      let line = chunk.subarray(start, end);
      if (this.parts.length > 0) {
        this.parts.push(line);
        line = Buffer.concat(this.parts);
        this.parts = [];
      }
      start = end + 1;
      onLine(line.toString("utf8"));
    }
    if (start < chunk.length) this.parts.push(chunk.subarray(start));
  }
}
