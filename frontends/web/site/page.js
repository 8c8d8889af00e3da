// The page around the program: the start on a first key or tap, the canvas and its size, the
// keys (the PC's bytes, as the program reads them), the touch keys and swipes, the sound worklet,
// the text of the screen for screen readers, and the offer to read the issue again at the end.
'use strict';

(() => {
  const kWidth = 720;
  const kHeight = 400;
  // The monitor showed the picture in the shape 4:3.
  const kShapeHeight = kWidth * 3 / 4;
  const kSampleRateHz = 44100;
  // The stop's ramp is 30 ms; a worklet that does not answer is not waited for longer.
  const kStopWaitMs = 530;
  const kQueuedKeysLimit = 32;
  // Key kinds, as the program takes them: a byte, an extended key's scan code, Ctrl-Break.
  const kByte = 0;
  const kExtended = 1;
  const kBreak = 2;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const gate = document.getElementById('gate');
  const report = document.getElementById('report');
  const after = document.getElementById('after');
  const again = document.getElementById('again');
  const touchKeys = document.getElementById('keys');
  const fullButton = document.getElementById('full');
  const screenText = document.getElementById('screen-text');
  const context = canvas.getContext('2d', {alpha: false});

  const kNamedBytes = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9};
  const kScanCodes = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
  };
  const kTouchKeys = {
    up: [kExtended, 72], down: [kExtended, 80], pageup: [kExtended, 73],
    pagedown: [kExtended, 81], enter: [kByte, 13], escape: [kByte, 27],
  };

  // The program's state in this page.
  let running = false;
  let program = null;
  let cp437 = null;  // code point -> byte, for the bytes 0x80-0xFF
  const queued = [];
  let waiter = null;
  let waitTimer = 0;
  let image = null;
  let painted = false;
  let keyWaiting = false;

  // ---- Size: whole steps of the 4:3 picture where the pixels are large enough to see, the
  // largest fit otherwise; centred on black.
  function fit() {
    const box = canvas.parentElement.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const fitting = Math.min(box.width / kWidth, box.height / kShapeHeight);
    let scale = fitting;
    const deviceFitting = fitting * ratio;
    if (ratio < 2 && deviceFitting >= 1) scale = Math.floor(deviceFitting) / ratio;
    canvas.style.width = `${Math.max(1, Math.floor(kWidth * scale))}px`;
    canvas.style.height = `${Math.max(1, Math.floor(kShapeHeight * scale))}px`;
    canvas.classList.toggle('smooth', scale * ratio < 1);
  }
  window.addEventListener('resize', fit);

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  fullButton.addEventListener('click', () => {
    toggleFullScreen();
    canvas.focus();
  });

  // ---- Keys.
  function keyFor(event) {
    if (event.key === 'Pause' || event.key === 'Cancel') return [kBreak, 0];
    if (event.altKey || event.metaKey) return null;
    if (event.ctrlKey) {
      const letter = /^Key([A-Z])$/.exec(event.code);
      if (!letter) return null;
      if (letter[1] === 'C') return [kBreak, 0];
      return [kByte, letter[1].charCodeAt(0) - 64];
    }
    if (event.key in kNamedBytes) return [kByte, kNamedBytes[event.key]];
    if (event.key in kScanCodes) return [kExtended, kScanCodes[event.key]];
    const characters = [...event.key];
    if (characters.length !== 1) return null;
    const codePoint = characters[0].codePointAt(0);
    if (codePoint >= 0x20 && codePoint < 0x7F) return [kByte, codePoint];
    const byte = cp437 && cp437.get(codePoint);
    return byte ? [kByte, byte] : null;
  }

  function queue(key) {
    if (queued.length < kQueuedKeysLimit) queued.push((key[0] << 8) | key[1]);
    wake();
  }

  function wake() {
    if (waitTimer) clearTimeout(waitTimer);
    waitTimer = 0;
    const resolve = waiter;
    waiter = null;
    if (resolve) resolve();
  }

  document.addEventListener('keydown', (event) => {
    if (event.key === 'F11') {
      event.preventDefault();
      toggleFullScreen();
      return;
    }
    if (!gate.hidden) {
      if (['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'].includes(event.key)) return;
      event.preventDefault();
      begin();
      return;
    }
    if (!running) return;
    const target = event.target;
    if (target !== canvas && target !== document.body && target !== stage) return;
    const key = keyFor(event);
    if (!key) return;
    event.preventDefault();
    queue(key);
  });

  // ---- Touch: the row of keys, and swipes on the picture (a short one a line, a long one a page).
  touchKeys.addEventListener('pointerdown', (event) => {
    const button = event.target.closest('button');
    if (!gate.hidden) {
      event.preventDefault();
      begin();
      return;
    }
    if (!button || !running) return;
    event.preventDefault();
    queue(kTouchKeys[button.dataset.key]);
  });
  let swipeStart = null;
  canvas.addEventListener('touchstart', (event) => {
    if (event.touches.length === 1) swipeStart = event.touches[0].clientY;
  }, {passive: true});
  canvas.addEventListener('touchend', (event) => {
    if (swipeStart === null || !running) return;
    const moved = event.changedTouches[0].clientY - swipeStart;
    swipeStart = null;
    const lineStep = 24;
    const pageStep = canvas.getBoundingClientRect().height / 3;
    if (Math.abs(moved) < lineStep) return;
    // A finger moving up brings what is below into view, as on any page.
    const page = Math.abs(moved) >= pageStep;
    queue(moved < 0 ? [kExtended, page ? 81 : 80] : [kExtended, page ? 73 : 72]);
  });
  function showTouchKeys() {
    if (!touchKeys.hidden) return;
    touchKeys.hidden = false;
    fit();
  }
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) showTouchKeys();
  window.addEventListener('touchstart', showTouchKeys, {passive: true, once: true});

  // ---- Sound: the engine in an audio worklet, driven by the program's FM card.
  const sound = {
    context: null,
    node: null,
    playing: false,
    stopped: null,  // resolves the program's wait for the end of a stop
    held: false,
    present() { return this.node !== null; },
    post(message, transfer) { if (this.node) this.node.port.postMessage(message, transfer || []); },
    start(bytes) {
      this.playing = this.node !== null;
      this.post({type: 'start', song: bytes}, [bytes.buffer]);
    },
    order(name, value) {
      if (name === 'hold') {
        this.held = value !== 0;
        value = this.held || document.hidden ? 1 : 0;
      }
      this.post({type: name, value});
    },
    stop() {
      if (!this.playing) return Promise.resolve();
      return new Promise((resolve) => {
        const timer = setTimeout(() => this.finished(), kStopWaitMs);
        this.stopped = () => {
          clearTimeout(timer);
          resolve();
        };
        this.post({type: 'stop'});
      });
    },
    finished() {
      this.playing = false;
      const resolve = this.stopped;
      this.stopped = null;
      if (resolve) resolve();
    },
  };

  async function startSound() {
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType) return;
    try {
      const audio = new AudioContextType({sampleRate: kSampleRateHz, latencyHint: 'playback'});
      const [bytes] = await Promise.all([
        fetch('sound.wasm').then((response) => response.arrayBuffer()),
        audio.audioWorklet.addModule('sound-worklet.js'),
      ]);
      const node = new AudioWorkletNode(audio, 'vexlor-sound',
                                        {numberOfInputs: 0, outputChannelCount: [2]});
      node.port.onmessage = (event) => {
        if (event.data.type === 'stopped') sound.finished();
      };
      node.port.postMessage({type: 'engine', bytes}, [bytes]);
      node.connect(audio.destination);
      sound.context = audio;
      sound.node = node;
      if (audio.state !== 'running') audio.resume().catch(() => {});
    } catch (error) {
      sound.node = null;
    }
  }

  // A hidden tab holds the music, and its audio stops costing anything.
  document.addEventListener('visibilitychange', () => {
    if (!sound.node) return;
    sound.post({type: 'hold', value: document.hidden || sound.held ? 1 : 0});
    if (document.hidden) {
      sound.context.suspend().catch(() => {});
    } else {
      sound.context.resume().catch(() => {});
    }
  });

  // ---- What the program calls (frontends/web/web_host.cpp, web_sound_card.cpp).
  const page = {
    sound,
    wait(timeoutMs) {
      if (queued.length > 0) return Promise.resolve();
      return new Promise((resolve) => {
        waiter = resolve;
        if (timeoutMs >= 0) waitTimer = setTimeout(wake, timeoutMs);
      });
    },
    takeKey() { return queued.length > 0 ? queued.shift() : -1; },
    paint(heap, address, x, y, width, height) {
      if (!image || image.data.buffer !== heap.buffer) {
        image = new ImageData(new Uint8ClampedArray(heap.buffer, address, kWidth * kHeight * 4),
                              kWidth, kHeight);
      }
      context.putImageData(image, 0, 0, x, y, width, height);
      if (!painted) {
        painted = true;
        performance.mark('vexlor-first-frame');
      }
      document.dispatchEvent(new CustomEvent('vexlor-painted'));
    },
    describe(text) { screenText.textContent = text; },
    // Whether the program waits for a key, with the screen at rest.
    waitingForKey(waiting) {
      keyWaiting = waiting;
      if (waiting) document.dispatchEvent(new CustomEvent('vexlor-waiting'));
    },
    ended(status, errorReport, note) {
      running = false;
      // As the console shows them: the report below the last screen, then the note.
      const shown = errorReport.replace(/\r\n/g, '\n') + (note ? `vexlor: ${note}.\n` : '');
      report.hidden = shown === '';
      report.textContent = shown;
      after.hidden = false;
      fit();
      again.focus();
      document.dispatchEvent(new CustomEvent('vexlor-ended', {detail: {status}}));
    },
  };

  async function run() {
    queued.length = 0;
    keyWaiting = false;
    image = null;
    report.hidden = true;
    after.hidden = true;
    fit();
    program = await createVexlor({page, print() {}, printErr() {}});
    if (!cp437) {
      cp437 = new Map();
      for (let byte = 0x80; byte <= 0xFF; ++byte) {
        cp437.set(program._vexlor_cp437_code_point(byte), byte);
      }
    }
    running = true;
    canvas.focus();
    program.callMain([]);
  }

  // The first key or tap starts the sound and the program, and goes no further.
  let begun = false;
  async function begin() {
    if (begun) return;
    begun = true;
    gate.hidden = true;
    canvas.focus();
    await startSound();
    await start();
  }

  async function start() {
    try {
      await run();
    } catch (error) {
      // The program could not be loaded (a file of the site missing, no WebAssembly).
      running = false;
      report.textContent = `vexlor cannot start here: ${error.message || error}`;
      report.hidden = false;
    }
  }
  gate.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    begin();
  });
  again.addEventListener('click', () => {
    if (!running) start();
  });

  window.vexlor = {
    get program() { return program; },
    get running() { return running; },
    get waitingForKey() { return keyWaiting; },
    keyFor,
    sound,
  };
  fit();
  gate.focus();
})();
