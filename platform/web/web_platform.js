// Browser half of the web backend: the clock, the canvas, the keys, the
// frame loop and the wave device. The C++ half (platform/web/*.cpp) calls in
// through Module.webPlatform; the page hands in the canvas (Module.canvas),
// the audio context it made on the viewer's click, and its callbacks
// (Module.onShowEnd, Module.onShowFailure, and Module.hooks for whoever
// watches the frames).
Module.webPlatform = (function () {
  const P = {};
  const hooks = () => Module.hooks || {};

  // ---- the clock -----------------------------------------------------------
  // Milliseconds of performance.now, held still while the page is hidden, so
  // that the show goes on where it was when the page comes back. With a
  // frame clock (useFrameClock) the time moves by exactly one frame's time
  // per frame instead, as in the capture tool: the clock reads
  // floor(k * 1000 / fps) during the k-th frame since the start (0 before
  // the first), so frame k shows that time whatever the machine's speed.
  let origin = performance.now();
  let heldAt = null;
  let frameClockFps = 0;
  let frameClockFrames = 0;
  let presented = 0;

  P.useFrameClock = (fps) => { frameClockFps = fps; };
  P.nowMs = () => {
    if (frameClockFps) return Math.floor(frameClockFrames * 1000 / frameClockFps);
    return (heldAt !== null ? heldAt : performance.now()) - origin;
  };
  function holdClock(hold) {
    if (hold && heldAt === null) heldAt = performance.now();
    if (!hold && heldAt !== null) {
      origin += performance.now() - heldAt;
      heldAt = null;
    }
  }

  // ---- the canvas ----------------------------------------------------------
  let canvas = null;
  let context2d = null;
  P.displayReady = () => !!Module.canvas;
  P.displayOpen = (width, height, fullscreen, caption) => {
    canvas = Module.canvas;
    if (!canvas) return false;
    if (width > 0) {
      canvas.width = width;
      canvas.height = height;
    }
    context2d = context2d || canvas.getContext('2d', { alpha: false });
    if (!context2d) return false;
    if (caption) document.title = caption;
    return true;
  };
  // The surface is width x height pixels of red, green, blue and (opaque)
  // alpha bytes in the module's memory: the canvas takes them as they are.
  P.present = (pixels, width, height) => {
    const view = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    context2d.putImageData(new ImageData(view, width, height), 0, 0);
    const frame = presented++;
    if (hooks().presented) hooks().presented(frame, canvas);
  };
  P.screenSize = () => {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.round(screen.width * ratio), h = Math.round(screen.height * ratio);
    return w > 0 && h > 0 && w < 32768 && h < 32768 ? (w << 16) | h : 0;
  };
  P.keepScreenOn = () => {
    if (navigator.wakeLock) navigator.wakeLock.request('screen').catch(() => {});
  };

  // ---- events ----------------------------------------------------------------
  // Packed as the C++ half reads them: kind | key << 8 | active << 24.
  const EVENT_CLOSE = 1, EVENT_KEY_DOWN = 2, EVENT_ACTIVATE = 3;
  const events = [];
  const push = (kind, key, active) => events.push(kind | (key << 8) | (active << 24));
  P.nextEvent = () => (events.length ? events.shift() : 0);
  P.queueActivation = () => push(EVENT_ACTIVATE, 0, document.visibilityState === 'hidden' ? 0 : 1);

  // The key codes the show knows (those of the system it was made for).
  const NAMED_KEYS = {
    Escape: 0x1b, Space: 0x20, Enter: 0x0d, Backspace: 0x08, Tab: 0x09,
    PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24,
    ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28,
    Minus: 0xbd, Equal: 0xbb, Comma: 0xbc, Period: 0xbe,
  };
  function keyCode(code) {
    if (code in NAMED_KEYS) return NAMED_KEYS[code];
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    m = /^(?:Digit|Numpad)([0-9])$/.exec(code);
    if (m) return 0x30 + Number(m[1]);
    m = /^F([0-9]{1,2})$/.exec(code);
    if (m && Number(m[1]) >= 1 && Number(m[1]) <= 12) return 0x6f + Number(m[1]);
    return 0;
  }
  // A show started without sound gets it on M: the page offers a way to make
  // its audio context, which the browser allows only during a key press or a
  // click. M reaches the program once the sound can play (or has failed), so
  // the program opens its wave device on a context that is ready.
  const KEY_M = 0x4d;
  let soundOffer = null;
  P.offerSound = (offer) => {
    soundOffer = offer;
  };
  function onKey(e) {
    const key = keyCode(e.code);
    if (!key || e.ctrlKey || e.altKey || e.metaKey) return;  // the browser's own shortcuts stay its own
    e.preventDefault();
    if (e.repeat) return;  // a key held down counts once
    if (key === KEY_M && soundOffer) {
      const offer = soundOffer;
      soundOffer = null;
      let made;
      try {
        made = Promise.resolve(offer());  // called at once, while the key press counts
      } catch (error) {
        made = Promise.resolve(false);
      }
      made.catch(() => false).then(() => push(EVENT_KEY_DOWN, key, 0));
      return;
    }
    push(EVENT_KEY_DOWN, key, 0);
  }
  // A hidden page holds the clock and the sound and counts as inactive.
  function onVisibility() {
    const hidden = document.visibilityState === 'hidden';
    holdClock(hidden && !frameClockFps);
    if (audioContext && audioContext.state !== 'closed') {
      (hidden ? audioContext.suspend() : audioContext.resume()).catch(() => {});
    }
    push(EVENT_ACTIVATE, 0, hidden ? 0 : 1);
    if (hooks().visibility) hooks().visibility(!hidden);
  }
  // The browser leaves its fullscreen on Escape and keeps that key to itself:
  // leaving it is the viewer's way out of a fullscreen show.
  // The page leaves it itself to show a message (leaveFullscreen): then the
  // show goes on in the page.
  let fullscreenSeen = false;
  let leaving = false;
  function onFullscreen() {
    if (document.fullscreenElement) fullscreenSeen = true;
    else if (leaving) leaving = false;
    else if (fullscreenSeen) push(EVENT_CLOSE, 0, 0);
  }
  P.leaveFullscreen = () => {
    if (!document.fullscreenElement) return;
    leaving = true;
    document.exitFullscreen().catch(() => {
      leaving = false;
    });
  };
  function listen(on) {
    const f = on ? 'addEventListener' : 'removeEventListener';
    window[f]('keydown', onKey);
    document[f]('visibilitychange', onVisibility);
    document[f]('fullscreenchange', onFullscreen);
  }

  // ---- the wave device ---------------------------------------------------------
  // The ring is played by an AudioWorklet from a copy of its own: the whole
  // ring when playback starts, then every block the program re-mixes
  // (waveChanged). The play position follows the audio clock: the frames the
  // context has rendered since the ring's first frame was due.
  let audioContext = null;
  let ringNode = null;
  let ringBuffer = 0;
  let ringFrames = 0;
  let firstFrame = 0;
  // Messages to the worklet are numbered and it answers each with its
  // number once it has taken it in, so that a caller can wait until the
  // ring it plays is the ring posted (an offline rendering runs far ahead of
  // the messages otherwise).
  let posted = 0;
  let heard = 0;
  let heardWaiters = [];
  function post(message, transfer) {
    message.n = ++posted;
    ringNode.port.postMessage(message, transfer);
  }
  function onHeard(e) {
    heard = e.data;
    const due = heardWaiters.filter((w) => w.n <= heard);
    heardWaiters = heardWaiters.filter((w) => w.n > heard);
    due.forEach((w) => w.resolve());
  }
  P.ringHeard = () => new Promise((resolve) => {
    if (!ringNode || heard >= posted) resolve();
    else heardWaiters.push({ n: posted, resolve });
  });

  // The worklet's code, loaded into the audio thread from its own source.
  function ringProcessor() {
    class TarnisRing extends AudioWorkletProcessor {
      constructor() {
        super();
        this.ring = null;
        this.first = 0;
        this.port.onmessage = (e) => {
          const m = e.data;
          if (m.ring) {
            this.ring = m.ring;
            this.first = m.first;
          } else if (m.samples && this.ring) {
            this.ring.set(m.samples, m.at);
          } else if (m.stop) {
            this.ring = null;
          }
          this.port.postMessage(m.n);  // heard
        };
      }
      process(inputs, outputs) {
        const ring = this.ring;
        const left = outputs[0][0], right = outputs[0][1];
        if (!ring || !right) return true;
        const frames = ring.length >> 1;
        for (let i = 0; i < left.length; ++i) {
          const f = currentFrame + i - this.first;
          if (f < 0) continue;
          const k = (f % frames) << 1;
          left[i] = ring[k] / 32768;
          right[i] = ring[k + 1] / 32768;
        }
        return true;
      }
    }
    registerProcessor('tarnis-ring', TarnisRing);
  }
  // Given as a data: URL: a page opened from disk (file://) may load a
  // worklet from one, but neither from a file beside it nor from a Blob URL.
  const processorUrl = () =>
    'data:text/javascript;charset=utf-8,' + encodeURIComponent('(' + ringProcessor.toString() + ')();');

  // Loads the worklet into a context (an AudioContext made on the viewer's
  // click, or an OfflineAudioContext) and plays the show's sound there.
  P.prepareAudio = async (context) => {
    await context.audioWorklet.addModule(processorUrl());
    audioContext = context;
  };
  P.audioContext = () => audioContext;
  P.ringFirstFrame = () => firstFrame;
  P.ringFrames = () => ringFrames;

  P.waveOpen = (rate, channels, bits) => {
    if (!audioContext || audioContext.state === 'closed') return false;
    if (audioContext.sampleRate !== rate || channels !== 2 || bits !== 16) return false;
    if (!ringNode) {
      ringNode = new AudioWorkletNode(audioContext, 'tarnis-ring', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      });
      ringNode.port.onmessage = onHeard;
      ringNode.connect(audioContext.destination);
    }
    return true;
  };
  P.wavePlay = (buffer, bytes) => {
    if (!ringNode) return false;
    const rate = audioContext.sampleRate;
    ringBuffer = buffer;
    ringFrames = bytes / 4;
    // A live context is already rendering ahead of currentTime: the ring
    // starts a little later, so that its first frame is there in time.
    const lead = audioContext instanceof OfflineAudioContext ? 0 : Math.round(0.05 * rate);
    firstFrame = Math.ceil(audioContext.currentTime * rate) + lead;
    const ring = HEAP16.slice(buffer >> 1, (buffer + bytes) >> 1);
    post({ ring, first: firstFrame }, [ring.buffer]);
    return true;
  };
  P.wavePosition = () => {
    if (!ringNode || !ringFrames) return 0;
    const played = Math.round(audioContext.currentTime * audioContext.sampleRate) - firstFrame;
    return played <= 0 ? 0 : (played % ringFrames) * 4;
  };
  P.waveChanged = (offset, bytes) => {
    if (!ringNode) return;
    const samples = HEAP16.slice((ringBuffer + offset) >> 1, (ringBuffer + offset + bytes) >> 1);
    post({ at: offset >> 1, samples }, [samples.buffer]);
  };
  P.waveReset = () => {
    if (ringNode) post({ stop: true });
    ringFrames = 0;
  };
  P.waveClose = () => {
    if (ringNode) ringNode.disconnect();
    ringNode = null;
  };
  // A context that was closed under the ring (by the page or the browser)
  // plays nothing more.
  P.waveLost = () => ringNode !== null && audioContext !== null && audioContext.state === 'closed';

  // ---- the frame loop and the end ------------------------------------------------
  // One frame per animation frame (the display's own pace). On a frame clock
  // nothing waits for the display: frames follow each other for most of
  // each animation frame.
  P.ended = null;
  P.run = () => {
    listen(true);
    const tick = () => {
      if (P.ended !== null) return;
      const begin = performance.now();
      try {
        do {
          ++frameClockFrames;
          Module._web_frame();
        } while (frameClockFps && P.ended === null && performance.now() - begin < 40);
      } catch (e) {
        if (e !== 'unwind') P.fail(e);
        return;
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  };
  // The module stopped with an error of its own (a trap): the show ends.
  P.fail = (e) => {
    P.showFailure('tarnis: the show stopped: ' + (e && e.message ? e.message : String(e)));
    if (P.ended === null) finish(1);
  };
  function finish(code) {
    P.ended = code;
    listen(false);
    if (audioContext && audioContext.state !== 'closed' && !(audioContext instanceof OfflineAudioContext)) {
      audioContext.close().catch(() => {});
    }
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    if (Module.onShowEnd) Module.onShowEnd(code);
  }
  // plat_exit: the show ends with this code; the module unwinds to the page.
  P.exit = (code) => {
    if (P.ended === null) finish(code);
    throw 'unwind';
  };
  P.showFailure = (text) => {
    if (Module.onShowFailure) Module.onShowFailure(text);
  };
  P.presentedFrames = () => presented;
  return P;
})();
