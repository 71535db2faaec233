// The page's sound output: a queue of the board's interleaved stereo blocks,
// read at a rate nudged by how full the queue is, so that the emulation's
// clock and the sound card's never drift apart: the queue stays near its
// target (no underruns while frames keep coming) and never grows past its
// limit (bounded latency: the oldest samples go first).
class MirewickSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.capacity = 1 << 15; // stereo frames
    this.left = new Float32Array(this.capacity);
    this.right = new Float32Array(this.capacity);
    this.read = 0;   // fractional position
    this.write = 0;  // frames written in all
    this.target = sampleRate * 0.05;
    this.limit = sampleRate * 0.15;
    this.gain = 1;
    this.underruns = 0; // blocks short of samples while frames were being played
    this.playing = false;
    this.primed = false;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.samples) this.push(m.samples);
      if (m.gain !== undefined) this.gain = m.gain;
      if (m.clear) { this.read = this.write; this.primed = false; }
      if (m.playing !== undefined) this.playing = m.playing;
    };
  }
  queued() { return this.write - this.read; }
  push(s) {
    const frames = s.length >> 1;
    for (let i = 0; i < frames; i++) {
      const at = (this.write + i) & (this.capacity - 1);
      this.left[at] = s[2 * i];
      this.right[at] = s[2 * i + 1];
    }
    this.write += frames;
    if (this.queued() > this.limit) this.read = this.write - this.target;
  }
  process(inputs, outputs) {
    const out = outputs[0];
    const l = out[0], r = out[1] || out[0];
    // Up to half a percent faster or slower, by the queue's distance from its target.
    const error = (this.queued() - this.target) / this.target;
    const step = 1 + Math.max(-0.005, Math.min(0.005, error * 0.005));
    // Silence until the queue holds its target (at the start, after a
    // pause, or should it ever run dry), then the queue at the nudged rate.
    if (!this.primed && this.queued() >= this.target) this.primed = true;
    for (let i = 0; i < l.length; i++) {
      if (!this.primed || this.queued() < 2) {
        if (this.primed && this.playing) this.underruns++;
        this.primed = false;
        l[i] = 0; r[i] = 0;
        continue;
      }
      const p = Math.floor(this.read), f = this.read - p;
      const a = p & (this.capacity - 1), b = (p + 1) & (this.capacity - 1);
      l[i] = (this.left[a] + (this.left[b] - this.left[a]) * f) * this.gain;
      r[i] = (this.right[a] + (this.right[b] - this.right[a]) * f) * this.gain;
      this.read += step;
    }
    if ((currentFrame & 0x3fff) < l.length) this.port.postMessage({ queued: this.queued(), underruns: this.underruns });
    return true;
  }
}
registerProcessor('mirewick-sound', MirewickSound);
