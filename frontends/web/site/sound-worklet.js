// The page's sound: the sound engine (sound.wasm, from audio/web/sound_engine.cpp) run in
// the audio thread, 128 frames at a time, on the orders of the program's FM card: start, fade,
// stop, hold and mute. Nothing plays until a song is started; once a stop's ramp is through
// the worklet says so ('stopped'); it answers a start with 'started'.
'use strict';

class VexlorSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.engine = null;
    this.playing = false;
    this.held = false;
    this.muted = false;
    this.port.onmessage = (event) => {
      try {
        this.take(event.data);
      } catch (error) {
        this.port.postMessage({type: 'error', text: String(error)});
      }
    };
  }

  take(message) {
    switch (message.type) {
      case 'engine': {
        const module = new WebAssembly.Module(message.bytes);
        // The engine calls out only on a fault; every import is a stub.
        const imports = {};
        for (const entry of WebAssembly.Module.imports(module)) {
          if (entry.kind !== 'function') continue;
          imports[entry.module] = imports[entry.module] || {};
          imports[entry.module][entry.name] = () => 0;
        }
        this.engine = new WebAssembly.Instance(module, imports).exports;
        // A wasm without an entry runs its constructors here.
        if (this.engine._initialize) this.engine._initialize();
        break;
      }
      case 'start': {
        if (!this.engine) break;
        const song = message.song;
        new Uint8Array(this.engine.memory.buffer, this.engine.vexlor_sound_song(), song.length)
            .set(song);
        this.playing = this.engine.vexlor_sound_load(song.length, sampleRate) !== 0;
        this.port.postMessage({type: 'started', playing: this.playing});
        break;
      }
      case 'fade':
        if (this.engine) this.engine.vexlor_sound_fade();
        break;
      case 'stop':
        if (this.engine) this.engine.vexlor_sound_stop();
        if (!this.playing || this.muted || this.held) this.finish();
        break;
      case 'hold':
        this.held = message.value !== 0;
        break;
      case 'mute':
        this.muted = true;
        break;
      default:
        break;
    }
  }

  finish() {
    this.playing = false;
    this.port.postMessage({type: 'stopped'});
  }

  process(inputs, outputs) {
    const output = outputs[0];
    if (!this.playing || this.held || this.muted || output.length === 0) return true;
    const left = output[0];
    const right = output[1] || output[0];
    const frames = left.length;
    const done = this.engine.vexlor_sound_render(frames) !== 0;
    const samples = new Int16Array(this.engine.memory.buffer, this.engine.vexlor_sound_frames(),
                                   frames * 2);
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    if (done) this.finish();
    return true;
  }
}

registerProcessor('vexlor-sound', VexlorSound);
