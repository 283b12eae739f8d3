// The show's speaker through Web Audio: started after a gesture, paused
// while silent, and failing in one line of the page's words.

// Runs in the audio thread: plays queued blocks, asks for more in time.
function laamaSpeakerProcessor() {
  class Speaker extends AudioWorkletProcessor {
    constructor() {
      super();
      this.blocks = [];
      this.offset = 0;
      this.queued = 0;
      this.asked = 0;
      this.port.onmessage = (event) => {
        this.blocks.push(event.data);
        this.queued += event.data.length;
        this.asked -= event.data.length;
      };
    }
    process(inputs, outputs) {
      const out = outputs[0][0];
      let i = 0;
      while (i < out.length && this.blocks.length) {
        const block = this.blocks[0];
        const n = Math.min(out.length - i, block.length - this.offset);
        out.set(block.subarray(this.offset, this.offset + n), i);
        i += n;
        this.offset += n;
        this.queued -= n;
        if (this.offset === block.length) {
          this.blocks.shift();
          this.offset = 0;
        }
      }
      out.fill(0, i);
      while (this.queued + this.asked < 1024) {
        this.port.postMessage(256);
        this.asked += 256;
      }
      return true;
    }
  }
  registerProcessor('laama-speaker', Speaker);
}

// Sound: browsers allow it only after a gesture, so it starts at a key.
function laamaSpeaker(words, message) {
  return {
    sink: 0, context: null, gain: null, muted: false, port: null, wanted: false, fallback: 0, failed: false,
    render(count) {
      const at = _laama_render_audio(this.sink, count) >> 1;
      const block = new Float32Array(count);
      for (let i = 0; i < count; ++i) block[i] = HEAP16[at + i] / 32768;
      return block;
    },
    // Making the context takes tens of milliseconds, which a wipe or a
    // dissolve would show as a stall: once a key has given the right to
    // sound, it is made when the show next waits for a key or long enough
    // to hide it, after the frame that shows what the show drew before the
    // wait (or after a second, should it never wait so).
    startSoon() {
      if (this.wanted || this.context || this.failed) return;
      this.wanted = true;
      this.fallback = setTimeout(() => this.start(), 1000);
    },
    showWaits() {
      if (this.wanted) requestAnimationFrame(() => setTimeout(() => this.start()));
    },
    start() {
      // A key before the show has its speaker is no start: the next one may be.
      clearTimeout(this.fallback);
      this.wanted = false;
      if (this.context || this.failed || !this.sink) return;
      if (!window.AudioContext) {
        this.fail(words.noAudio);
        return;
      }
      try {
        this.context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
        this.gain = this.context.createGain();
      } catch (error) {
        this.fail(words.audioFailed, error);
        return;
      }
      this.gain.gain.value = this.muted ? 0 : 1;
      this.gain.connect(this.context.destination);
      if (this.context.audioWorklet) {
        const url = URL.createObjectURL(new Blob([`(${laamaSpeakerProcessor})()`], { type: 'text/javascript' }));
        this.context.audioWorklet.addModule(url).then(() => {
          const node = new AudioWorkletNode(this.context, 'laama-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
          this.port = node.port;
          this.port.onmessage = (event) => {
            if (this.sink) {
              const block = this.render(event.data);
              this.port.postMessage(block, [block.buffer]);
            }
          };
          node.connect(this.gain);
        }).catch((error) => this.fail(words.audioFailed, error)).finally(() => URL.revokeObjectURL(url));
      } else {
        const node = this.context.createScriptProcessor(1024, 0, 1);
        node.onaudioprocess = (event) => {
          const out = event.outputBuffer.getChannelData(0);
          out.set(this.sink ? this.render(out.length) : new Float32Array(out.length));
        };
        node.connect(this.gain);
      }
    },
    // The show goes on silent; the line says so, the console says why.
    fail(line, error) {
      this.failed = true;
      if (error) console.error(error);
      if (this.context) this.context.close().catch(() => {});
      this.context = null;
      if (!message.textContent) message.textContent = line;
    },
    // The show pauses the output while the speaker is silent.
    pause(paused) {
      if (!this.context) return;
      if (paused) this.context.suspend();
      else this.context.resume();
    },
    setMuted(muted) {
      this.muted = muted;
      if (this.gain) this.gain.gain.setTargetAtTime(muted ? 0 : 1, this.context.currentTime, 0.005);
    },
  };
}
