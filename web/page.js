// The page around the show: the setup dialog's choices as a form (or the
// address's parameters), the sound started on the viewer's click, the show
// on the canvas, and the plain page it ends on.
//
// Parameters, as on the command line:
//   size=640x480   one of the five sizes       windowed=1  in the page, not fullscreen
//   mute=1         no sound until M            autostart=1 start without waiting for "Demo"
//   start=30       begin at that show time (seconds, read as --start reads them)
// and for the tests:
//   fps=30         a frame clock: every frame moves the show by exactly 1/30 s
//                  (as tarnis-capture records it), however fast the machine draws
// A parameter the page does not take, or a value it cannot use, is named in
// one line and left out; the page then waits for "Demo" even with autostart=1.
(function () {
  const SIZES = ['320x240', '400x300', '512x384', '640x480', '800x600'];
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const form = $('choices'), demo = $('demo'), die = $('die');
  const hooks = (window.tarnisHooks = window.tarnisHooks || {});
  const module = {};

  let started = false;
  let noted = 0;
  function note(text) {
    const p = document.createElement('p');
    p.textContent = text;
    $('notes').appendChild(p);
    ++noted;
    if (started) leaveFullscreen();
  }
  // In fullscreen a message would go unseen: the show leaves it and goes on
  // in the page.
  function leaveFullscreen() {
    if (!document.fullscreenElement) return;
    if (module.webPlatform) module.webPlatform.leaveFullscreen();
    else document.exitFullscreen().catch(() => {});
  }
  function showEnded(code) {
    form.hidden = true;
    $('stage').hidden = true;
    const again = new URLSearchParams(params);
    again.delete('autostart');
    const query = again.toString();
    $('ended').querySelector('a').href = location.pathname + (query ? '?' + query : '');
    $('ended').hidden = false;
    document.title = 'Tarnis (ended)';
    if (hooks.ended) hooks.ended(code);
  }

  // The address's choices over the dialog's defaults (640x480, fullscreen).
  const refused = [];
  const flag = (name) => {
    const value = params.get(name);
    if (value === null || value === '0') return false;
    if (value === '1') return true;
    refused.push(name + '=' + value + ' (1 or 0)');
    return false;
  };
  for (const name of new Set(params.keys())) {
    if (!['size', 'windowed', 'mute', 'autostart', 'start', 'fps'].includes(name)) refused.push(name + ' (not a parameter of the show)');
  }
  const asked = params.get('size');
  if (asked !== null) {
    if (SIZES.includes(asked)) form.elements.size.value = asked;
    else refused.push('size=' + asked + ' (one of ' + SIZES.join(', ') + ')');
  }
  if (flag('windowed')) form.elements.windowed.checked = true;
  const mute = flag('mute');
  const autostart = flag('autostart');
  let fps = 0;
  if (params.has('fps')) {
    const value = params.get('fps');
    if (/^[0-9]{1,4}$/.test(value) && Number(value) >= 1 && Number(value) <= 1000) fps = Number(value);
    else refused.push('fps=' + value + ' (a whole number from 1 to 1000)');
  }
  if (refused.length) note('The page leaves out ' + refused.join(', ') + '.');
  // start= is read by the program, as --start is, once it is loaded.
  let startMs = 0;

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    note('This browser cannot run WebAssembly, which the show needs.');
    die.onclick = () => showEnded(-1);
    return;
  }

  Object.assign(module, {
    canvas: $('screen'),
    hooks,
    onShowEnd: showEnded,
    onShowFailure: note,
    printErr: (text) => console.error(text),
  });
  const ready = createTarnis(module);
  ready.then(
    (tarnis) => {
      if (params.has('start')) {
        startMs = tarnis.ccall('web_check_start', 'number', ['string'], [params.get('start')]);
      }
      const startRefused = startMs < 0;
      if (startRefused) startMs = 0;
      demo.disabled = false;
      demo.focus();
      if (autostart && !refused.length && !startRefused) start(false);
    },
    (e) => note('The show could not be loaded: ' + (e && e.message ? e.message : e)),
  );

  // Made while the viewer's click still counts, which lets the sound start.
  function newAudioContext() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || typeof AudioWorkletNode === 'undefined') {
      note('This browser offers no Web Audio: the show plays without sound.');
      return null;
    }
    try {
      return new Context({ sampleRate: 44100, latencyHint: 'playback' });
    } catch (e) {
      note('The sound could not start (' + e.message + '): the show plays without it.');
      return null;
    }
  }
  async function startAudio(context, tarnis) {
    try {
      // Browsers offer the worklet only to a secure page.
      if (!context.audioWorklet || window.isSecureContext === false) {
        note('The sound needs a secure page (https, or http from localhost or 127.0.0.1): the show plays without it.');
        context.close().catch(() => {});
        return false;
      }
      await tarnis.webPlatform.prepareAudio(context);
      const resumed = await Promise.race([
        context.resume().then(() => true),
        new Promise((done) => setTimeout(() => done(false), 700)),
      ]);
      if (resumed && context.state === 'running') return true;
      note('The browser blocked the sound (it allows it after a click on the page): the show plays without it.');
    } catch (e) {
      note('The sound could not start (' + e.message + '): the show plays without it.');
    }
    context.close().catch(() => {});
    return false;
  }

  async function start(clicked) {
    if (started) return;
    started = true;
    const notedBefore = noted;
    const [width, height] = form.elements.size.value.split('x').map(Number);
    const windowed = form.elements.windowed.checked;
    const stage = $('stage');
    // Both need the click: fullscreen and the sound.
    let fullscreen = null;
    if (!windowed) {
      fullscreen = stage.requestFullscreen
        ? stage.requestFullscreen().then(() => true, () => false)
        : Promise.resolve(false);
    }
    const context = mute ? null : newAudioContext();
    form.hidden = true;
    stage.hidden = false;
    const tarnis = await ready;
    if (context) await startAudio(context, tarnis);
    const entered = fullscreen ? await fullscreen : false;
    if (entered && noted > notedBefore) leaveFullscreen();
    if (fullscreen && !entered) {
      note(clicked ? 'The browser refused fullscreen: the show plays in the page.'
                   : 'Fullscreen needs a click on "Demo": the show plays in the page.');
    }
    if (fps) tarnis.webPlatform.useFrameClock(fps);
    try {
      if (!tarnis._web_start(width, height, windowed ? 1 : 0, startMs, mute ? 1 : 0, fps)) {
        note('The show cannot start at ' + width + 'x' + height + '.');
        return;
      }
    } catch (e) {
      if (e !== 'unwind') note('The show could not start: ' + (e && e.message ? e.message : e));
      return;
    }
    // Muted, M asks for the sound: the context is made on that key press.
    if (mute) {
      tarnis.webPlatform.offerSound(() => {
        const later = newAudioContext();
        return later ? startAudio(later, tarnis) : false;
      });
    }
    stage.focus();
    tarnis.webPlatform.run();
  }

  form.onsubmit = (e) => {
    e.preventDefault();
    start(true);
  };
  die.onclick = () => showEnded(-1);
  // As in the dialog: Escape is "Die".
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !form.hidden) showEnded(-1);
  });
  window.tarnisPage = { ready };
})();
