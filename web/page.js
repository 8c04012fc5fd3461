// The page around the show: the setup dialog's choices as a form (or the
// address's parameters), the sound started on the viewer's click, the show
// on the canvas, and the plain page it ends on.
//
// Parameters, as on the command line:
//   size=640x480   one of the five sizes       windowed=1  in the page, not fullscreen
//   mute=1         no sound until M            autostart=1 start without waiting for "Demo"
//   start=30       begin at that show time (seconds)
//   fps=30         a frame clock: every frame moves the show by exactly 1/30 s
//                  (as tarnis-capture records it), however fast the machine draws
(function () {
  const SIZES = ['320x240', '400x300', '512x384', '640x480', '800x600'];
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const form = $('choices'), demo = $('demo'), die = $('die');
  const hooks = (window.tarnisHooks = window.tarnisHooks || {});

  function note(text) {
    const p = document.createElement('p');
    p.textContent = text;
    $('notes').appendChild(p);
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
  const asked = params.get('size');
  if (asked !== null) {
    if (SIZES.includes(asked)) form.elements.size.value = asked;
    else note('There is no size ' + asked + ': the show offers ' + SIZES.join(', ') + '.');
  }
  if (params.get('windowed') === '1') form.elements.windowed.checked = true;
  const mute = params.get('mute') === '1';
  const startMs = Math.round(1000 * Number(params.get('start') || 0));
  if (params.has('start') && !(startMs >= 0)) note('start needs a show time in seconds, not ' + params.get('start') + '.');
  const fps = Number(params.get('fps') || 0);
  if (params.has('fps') && !(Number.isInteger(fps) && fps >= 1 && fps <= 1000)) {
    note('fps needs a whole number from 1 to 1000, not ' + params.get('fps') + '.');
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    note('This browser cannot run WebAssembly, which the show needs.');
    die.onclick = () => showEnded(-1);
    return;
  }

  const ready = createTarnis({
    canvas: $('screen'),
    hooks,
    onShowEnd: showEnded,
    onShowFailure: note,
    printErr: (text) => console.error(text),
  });
  ready.then(
    () => {
      demo.disabled = false;
      demo.focus();
      if (params.get('autostart') === '1') start(false);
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

  let started = false;
  async function start(clicked) {
    if (started) return;
    started = true;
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
    if (fullscreen && !(await fullscreen)) {
      note(clicked ? 'The browser refused fullscreen: the show plays in the page.'
                   : 'Fullscreen needs a click on "Demo": the show plays in the page.');
    }
    if (fps) tarnis.webPlatform.useFrameClock(fps);
    try {
      if (!tarnis._web_start(width, height, windowed ? 1 : 0, startMs >= 0 ? startMs : 0, mute ? 1 : 0, fps)) {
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
