// Cuts a byte stream into LF-ended lines. Bytes are kept until their line is
// complete, so a UTF-8 character split across two chunks decodes whole, and a
// last line without its LF is never handed on (it is no message). A line
// longer than the bound is never kept whole: the splitter stops there.
export class LineSplitter {
  private parts: Buffer[] = [];
  private kept = 0;
  private overflowed = false;

  /** `maxBytes`: the longest line taken, without its LF. */
  constructor(private readonly maxBytes: number) {}

  /**
   * Calls `onLine` with each line that `chunk` completes, without its LF. Returns false, and from then on takes
   * nothing, once a line is longer than `maxBytes`.
   */
  push(chunk: Buffer, onLine: (line: string) => void): boolean {
    if (this.overflowed) return false;
    let start = 0;
    for (let end = chunk.indexOf(0x0a); end !== -1; end = chunk.indexOf(0x0a, start)) {
      if (this.kept + (end - start) > this.maxBytes) return this.overflow();
      let line = chunk.subarray(start, end);
      if (this.parts.length > 0) {
        this.parts.push(line);
        line = Buffer.concat(this.parts);
        this.parts = [];
        this.kept = 0;
      }
      start = end + 1;
      onLine(line.toString("utf8"));
      if (this.overflowed) return false;
    }
    if (start < chunk.length) {
      this.kept += chunk.length - start;
      if (this.kept > this.maxBytes) return this.overflow();
      this.parts.push(chunk.subarray(start));
    }
    return true;
  }

  private overflow(): false {
    this.overflowed = true;
    this.parts = [];
    this.kept = 0;
    return false;
  }
}
