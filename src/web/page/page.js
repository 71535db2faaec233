// The page around the board: the loop (one frame per 16.5 ms, as the
// desktop paces it), the picture, the sound, the player's keys and pads,
// the sets, the states and the settings, and window.mirewick for pages that
// embed it and for the tests. Nothing leaves the computer: the only requests
// are for this page's own files.
'use strict';
(function () {
  const W = 288, H = 224;
  const PERIOD_MS = 16.5;
  const ACTIONS = ['up', 'down', 'left', 'right', 'attack', 'jump', 'start', 'coin'];
  // The board's input bits: [byte, bit] with byte 0 the player's, 1 the system's.
  const ACTION_BITS = [[0, 0x08], [0, 0x04], [0, 0x02], [0, 0x01], [0, 0x10], [0, 0x20], [0, 0x80], [1, 0x10]];
  const LABELS = ['Up', 'Down', 'Left', 'Right', 'Attack', 'Jump', 'Start', 'Coin'];
  const SWITCHES = ['Stage select', 'Fast boot', 'Invincible', 'Untouchable'];

  // SDL scancodes (the desktop's bindings) and the browser's key codes.
  const SCAN_TO_CODE = (() => {
    const m = {};
    for (let i = 0; i < 26; i++) m[4 + i] = 'Key' + String.fromCharCode(65 + i);
    for (let i = 1; i <= 9; i++) m[29 + i] = 'Digit' + i;
    m[39] = 'Digit0';
    Object.assign(m, { 40: 'Enter', 41: 'Escape', 42: 'Backspace', 43: 'Tab', 44: 'Space', 45: 'Minus',
      46: 'Equal', 47: 'BracketLeft', 48: 'BracketRight', 49: 'Backslash', 51: 'Semicolon', 52: 'Quote',
      53: 'Backquote', 54: 'Comma', 55: 'Period', 56: 'Slash', 57: 'CapsLock', 73: 'Insert', 74: 'Home',
      75: 'PageUp', 76: 'Delete', 77: 'End', 78: 'PageDown', 79: 'ArrowRight', 80: 'ArrowLeft',
      81: 'ArrowDown', 82: 'ArrowUp', 84: 'NumpadDivide', 85: 'NumpadMultiply', 86: 'NumpadSubtract',
      87: 'NumpadAdd', 88: 'NumpadEnter', 98: 'Numpad0', 99: 'NumpadDecimal', 224: 'ControlLeft',
      225: 'ShiftLeft', 226: 'AltLeft', 228: 'ControlRight', 229: 'ShiftRight', 230: 'AltRight' });
    for (let i = 1; i <= 9; i++) m[88 + i] = 'Numpad' + i;
    for (let i = 1; i <= 12; i++) m[57 + i] = 'F' + i;
    return m;
  })();
  const CODE_TO_SCAN = Object.fromEntries(Object.entries(SCAN_TO_CODE).map(([k, v]) => [v, Number(k)]));
  // SDL gamepad buttons and the Gamepad API's standard layout.
  const SDL_PAD_TO_STANDARD = { 0: 0, 1: 1, 2: 2, 3: 3, 4: 8, 5: 16, 6: 9, 7: 10, 8: 11, 9: 4, 10: 5, 11: 12, 12: 13,
    13: 14, 14: 15 };
  const PAD_NAMES = { 0: 'A (south)', 1: 'B (east)', 2: 'X (west)', 3: 'Y (north)', 4: 'Back', 5: 'Guide',
    6: 'Start', 7: 'Left stick', 8: 'Right stick', 9: 'Left shoulder', 10: 'Right shoulder', 11: 'D-pad up',
    12: 'D-pad down', 13: 'D-pad left', 14: 'D-pad right' };
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const status = (text) => { $('status').textContent = text; };

  let M = null;           // the module
  let paused = params.has('paused');
  let fastHeld = false;
  let framesRun = 0;      // frames run by this page since it started (runFrames counts these)
  const waiters = [];     // runFrames: [{ at, resolve }]
  const pressed = new Set();      // actions held on the keyboard
  const keysDown = new Set();     // the keys held, by code
  const scripted = new Map();     // press(): action -> frames left
  let settings = null;
  let audio = null;       // { ctx, node, gain }
  // The page's own figures: frames run, the milliseconds in the board's
  // frame, in the page's work around it (input, sound, movie notices) and
  // in drawing the picture (draws: how many).
  const timing = { frames: 0, emulateMs: 0, pageMs: 0, draws: 0, drawMs: 0 };

  // ---- settings, kept in the browser's storage ----
  function defaultSettings() {
    return {
      keys: ACTIONS.map((_, a) => M._mw_default_binding(a, 0)),
      pads: ACTIONS.map((_, a) => M._mw_default_binding(a, 1)),
      switches: [0, 1, 2, 3].map((i) => M._mw_default_switch(i) !== 0),
      volume: 100,
    };
  }
  function loadSettings() {
    const d = defaultSettings();
    try {
      const s = JSON.parse(localStorage.getItem('mirewick.settings') || 'null');
      if (s && Array.isArray(s.keys) && s.keys.length === 8 && Array.isArray(s.pads) && s.pads.length === 8 &&
          Array.isArray(s.switches) && s.switches.length === 4 && typeof s.volume === 'number') {
        return s;
      }
    } catch (e) { /* the defaults */ }
    return d;
  }
  function saveSettings() {
    try { localStorage.setItem('mirewick.settings', JSON.stringify(settings)); } catch (e) { /* unsaved */ }
    applySettings();
  }
  function applySettings() {
    const s = settings.switches;
    M._mw_set_switches(s[0] ? 1 : 0, s[1] ? 1 : 0, s[2] ? 1 : 0, s[3] ? 1 : 0);
    if (audio) audio.node.port.postMessage({ gain: Math.max(0, Math.min(100, settings.volume)) / 100 });
  }

  // ---- IndexedDB: the prepared set and the save slots ----
  function db() {
    return new Promise((resolve, reject) => {
      const r = indexedDB.open('mirewick', 1);
      r.onupgradeneeded = () => { r.result.createObjectStore('sets'); r.result.createObjectStore('slots'); };
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }
  async function dbDo(store, mode, fn) {
    const d = await db();
    return new Promise((resolve, reject) => {
      const t = d.transaction(store, mode);
      const req = fn(t.objectStore(store));
      t.oncomplete = () => { d.close(); resolve(req ? req.result : undefined); };
      t.onerror = () => { d.close(); reject(t.error); };
    });
  }
  const dbGet = (store, key) => dbDo(store, 'readonly', (s) => s.get(key));
  const dbPut = (store, key, value) => dbDo(store, 'readwrite', (s) => s.put(value, key));
  const dbDelete = (store, key) => dbDo(store, 'readwrite', (s) => s.delete(key));

  // ---- the module's calls ----
  function text(ptr) { return M.UTF8ToString(ptr); }
  function withBytes(bytes, fn) {
    const p = M._malloc(Math.max(1, bytes.length));
    M.HEAPU8.set(bytes, p);
    try { return fn(p, bytes.length); } finally { M._free(p); }
  }
  function picture() { return M.HEAPU8.slice(M._mw_picture(), M._mw_picture() + W * H * 4); }
  function saveState() {
    const p = M._mw_save_state();
    return M.HEAPU8.slice(p, p + M._mw_bytes_size());
  }
  function loadState(bytes) {
    // A recording ends first (its file downloaded): the state leaves its timeline.
    if (M._mw_movie_status() === 1) saveMovie();
    const why = withBytes(bytes, (p, n) => text(M._mw_load_state(p, n)));
    if (why) throw new Error(why);
  }
  function recordMovie() {
    const why = text(M._mw_movie_record());
    if (why) throw new Error(why);
    $('movie').textContent = 'Stop movie';
  }
  function stopMovie() {
    const p = M._mw_movie_stop();
    $('movie').textContent = 'Record movie';
    return M.HEAPU8.slice(p, p + M._mw_bytes_size());
  }
  function saveMovie() {
    const bytes = stopMovie();
    if (bytes.length) download(bytes, 'mirewick-' + Date.now() + '.mwmovie');
  }
  function playMovie(bytes) {
    const why = withBytes(bytes, (p, n) => text(M._mw_movie_play(p, n)));
    if (why) throw new Error(why);
    drawPicture();
  }
  let setCount = 0;
  function mkdirs(path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      try { M.FS.mkdir(at); } catch (e) { /* there */ }
    }
  }
  function removeTree(path) {
    let st;
    try { st = M.FS.stat(path); } catch (e) { return; }
    if (M.FS.isDir(st.mode)) {
      for (const n of M.FS.readdir(path)) if (n !== '.' && n !== '..') removeTree(path + '/' + n);
      M.FS.rmdir(path);
    } else {
      M.FS.unlink(path);
    }
  }
  function readFolder(path) {
    const files = {};
    for (const n of M.FS.readdir(path)) {
      if (n === '.' || n === '..') continue;
      const st = M.FS.stat(path + '/' + n);
      if (M.FS.isFile(st.mode)) files[n] = M.FS.readFile(path + '/' + n);
    }
    return files;
  }

  // The archive's entries, read from its central directory; each entry's
  // bytes inflated by the browser. `readable` false when it is no zip.
  async function readZip(bytes) {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const u32 = (o) => v.getUint32(o, true), u16 = (o) => v.getUint16(o, true);
    let end = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); i--) {
      if (u32(i) === 0x06054b50) { end = i; break; }
    }
    if (end < 0) return { readable: false, entries: [] };
    const count = u16(end + 10), size = u32(end + 12), start = u32(end + 16);
    if (start + size > end) return { readable: false, entries: [] };
    const entries = [];
    let at = start;
    const decoder = new TextDecoder();
    for (let k = 0; k < count; k++) {
      if (at + 46 > end || u32(at) !== 0x02014b50) return { readable: false, entries: [] };
      const method = u16(at + 10), crc = u32(at + 16), csize = u32(at + 20), usize = u32(at + 24);
      const nlen = u16(at + 28), xlen = u16(at + 30), clen = u16(at + 32), local = u32(at + 42);
      const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nlen));
      at += 46 + nlen + xlen + clen;
      if (local + 30 > bytes.length || u32(local) !== 0x04034b50) return { readable: false, entries: [] };
      const data0 = local + 30 + u16(local + 26) + u16(local + 28);
      if (data0 + csize > bytes.length) return { readable: false, entries: [] };
      const raw = bytes.subarray(data0, data0 + csize);
      let data = null;
      if (name.endsWith('/')) {
        data = new Uint8Array(0);
      } else if (method === 0) {
        data = raw.slice();
      } else if (method === 8) {
        try {
          const stream = new Blob([raw]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
          data = new Uint8Array(await new Response(stream).arrayBuffer());
        } catch (e) {
          data = null;
        }
      }
      if (data && data.length !== usize) data = null;
      entries.push({ name, folder: name.endsWith('/'), crc, data });
    }
    return { readable: true, entries };
  }

  // Opens what the player gave as the program does; on success the board
  // is at power-on with it and the prepared set is kept for the next visit.
  // Rejects with the program's words, the running set kept.
  async function openSet(files, keep) {
    setCount++;
    const upload = '/mw/upload/' + setCount;
    const prepared = '/mw/sets/' + setCount;
    mkdirs(upload);
    mkdirs('/mw/sets');
    let source;
    if (files.length === 1 && /\.zip$/i.test(files[0].name)) {
      const bytes = files[0].bytes;
      const zip = await readZip(bytes);
      for (const e of zip.entries) {
        const flags = (e.folder ? 1 : 0) | (e.data ? 0 : 2);
        const nameBytes = new TextEncoder().encode(e.name + '\0');
        withBytes(nameBytes, (np) => withBytes(e.data || new Uint8Array(0), (dp, dn) =>
          M._mw_zip_entry(np, flags, e.crc, dp, dn)));
      }
      M.FS.writeFile(upload + '/' + files[0].name, bytes);
      M.FS.chdir(upload);
      M.ccall('mw_zip_staged', null, ['string', 'number'], [upload + '/' + files[0].name, zip.readable ? 1 : 0]);
      source = files[0].name;
    } else {
      for (const f of files) M.FS.writeFile(upload + '/' + f.name.replace(/^.*[\\/]/, ''), f.bytes);
      M.FS.chdir(upload);
      source = upload;
    }
    const why = M.ccall('mw_open_set', 'string', ['string', 'string'], [source, prepared]);
    M.FS.chdir('/');
    removeTree(upload);
    if (why) {
      removeTree(prepared);
      throw new Error(why);
    }
    afterPowerOn();
    if (keep) {
      try { await dbPut('sets', 'current', readFolder(prepared)); } catch (e) { status('The set could not be kept: ' + e); }
    }
    return true;
  }
  // The kept prepared set, opened as the program opens a prepared folder.
  async function openKeptSet() {
    let files = null;
    try { files = await dbGet('sets', 'current'); } catch (e) { return false; }
    if (!files) return false;
    setCount++;
    const prepared = '/mw/sets/' + setCount;
    mkdirs(prepared);
    for (const [n, b] of Object.entries(files)) M.FS.writeFile(prepared + '/' + n, b);
    const why = M.ccall('mw_open_set', 'string', ['string', 'string'], [prepared, prepared]);
    if (why) { status('The kept set was refused: ' + why); return false; }
    afterPowerOn();
    return true;
  }
  function afterPowerOn() {
    drawPicture();
    if (audio) audio.node.port.postMessage({ clear: true });
  }

  // ---- the frame ----
  // As the desktop polls its devices: the bytes from released, the
  // stage-select DIP with its switch, the bound actions, 6 and 9 the two
  // auxiliary inputs, F2 the test DIP.
  function inputBytes() {
    const bytes = [0xff, 0xff, 0xff]; // player, DIPs, system
    if (settings.switches[0]) bytes[1] &= ~0x04;
    if (keysDown.has('F2')) bytes[1] &= ~0x01;
    if (keysDown.has('Digit6')) bytes[2] &= ~0x08;
    if (keysDown.has('Digit9')) bytes[2] &= ~0x40;
    const held = new Set(pressed);
    for (const [a, n] of scripted) if (n > 0) held.add(a);
    for (const a of padActions()) held.add(a);
    for (const a of held) {
      const [b, bit] = ACTION_BITS[a];
      bytes[b === 0 ? 0 : 2] &= ~bit & 0xff;
    }
    return bytes;
  }
  function runOne(heard) {
    const t0 = performance.now();
    const [player, dips, system] = inputBytes();
    const t1 = performance.now();
    const floats = M._mw_run_frame(player, dips, system);
    const t2 = performance.now();
    for (const [a, n] of scripted) { if (n <= 1) scripted.delete(a); else scripted.set(a, n - 1); }
    framesRun++;
    const movie = M._mw_movie_status();
    if (movie === 3) status('The movie ended');
    else if (movie === 4) status('The movie is desynchronised at frame ' + M._mw_movie_desync_frame());
    if (audio && audio.heard !== heard) {
      audio.heard = heard;
      audio.node.port.postMessage(heard ? { playing: true } : { playing: false, clear: true });
    }
    if (heard && audio && audio.ctx.state === 'running') {
      const p = M._mw_samples() >> 2;
      audio.node.port.postMessage({ samples: M.HEAPF32.slice(p, p + floats) });
    }
    while (waiters.length && waiters[0].at <= framesRun) waiters.shift().resolve(M._mw_frame_counter());
    timing.frames++;
    timing.emulateMs += t2 - t1;
    timing.pageMs += (t1 - t0) + (performance.now() - t2);
  }
  const ctx2d = $('screen').getContext('2d');
  const image = ctx2d.createImageData(W, H);
  function drawPicture() {
    const t0 = performance.now();
    const p = M._mw_picture();
    image.data.set(M.HEAPU8.subarray(p, p + W * H * 4));
    ctx2d.putImageData(image, 0, 0);
    timing.draws++;
    timing.drawMs += performance.now() - t0;
  }

  // The pacing: frames due at one per 16.5 ms (fast-forward: the desktop's
  // multiple of that, silent), at most a few per tick so a stall does not race.
  let clockStart = performance.now(), clockFrames = 0;
  function tick() {
    pollPads();
    const now = performance.now();
    if (paused && waiters.length) {
      // runFrames while paused: as fast as it can, the page kept responsive.
      const until = now + 30;
      while (waiters.length && performance.now() < until) runOne(false);
      drawPicture();
      schedule();
      return;
    }
    if (paused) {
      clockStart = now; clockFrames = 0;
      if (audio && audio.heard) { audio.heard = false; audio.node.port.postMessage({ playing: false }); }
      schedule();
      return;
    }
    const speed = fastHeld ? M._mw_fast_forward_max() : 1;
    let due = Math.floor((now - clockStart) / (PERIOD_MS / speed)) - clockFrames;
    if (due > 4 * speed) { clockStart = now; clockFrames = 0; due = 1; }
    for (let i = 0; i < due; i++) { runOne(!fastHeld); clockFrames++; }
    if (due > 0) drawPicture();
    schedule();
  }
  let scheduled = false;
  function schedule() {
    if (scheduled) return;
    scheduled = true;
    // requestAnimationFrame while the page is seen; a timer otherwise (and
    // for runFrames while paused, which does not wait for the display).
    const go = () => {
      scheduled = false;
      try {
        tick();
      } catch (e) {
        // the module stopped (it aborts on what it cannot go on from): said, not hidden
        status('Stopped: ' + (e && e.message ? e.message : e));
        for (const w of waiters.splice(0)) w.resolve(NaN);
      }
    };
    if (document.hidden || (paused && waiters.length)) setTimeout(go, 0);
    else requestAnimationFrame(go);
  }

  // ---- sound ----
  async function startSound() {
    if (audio) { if (audio.ctx.state !== 'running') await audio.ctx.resume(); return; }
    try {
      const ctx = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
      await ctx.audioWorklet.addModule('sound-worklet.js');
      const node = new AudioWorkletNode(ctx, 'mirewick-sound', { numberOfInputs: 0, outputChannelCount: [2] });
      node.connect(ctx.destination);
      audio = { ctx, node, queued: 0, underruns: 0 };
      node.port.onmessage = (e) => { audio.queued = e.data.queued; audio.underruns = e.data.underruns; };
      applySettings();
      if (ctx.state !== 'running') await ctx.resume();
      $('sound-hint').hidden = true;
    } catch (e) {
      status('No sound: ' + e.message);
    }
  }

  // ---- keys and pads ----
  let rebinding = null; // { action, pad }
  function keyAction(code) {
    const scan = CODE_TO_SCAN[code];
    return scan === undefined ? -1 : settings.keys.indexOf(scan);
  }
  function onKey(e, down) {
    if (down) startSound();
    if (rebinding && down) {
      if (!rebinding.pad && CODE_TO_SCAN[e.code] !== undefined) {
        settings.keys[rebinding.action] = CODE_TO_SCAN[e.code];
        rebinding = null;
        saveSettings();
        drawBindings();
      }
      e.preventDefault();
      return;
    }
    if (e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT')) return;
    if (down) keysDown.add(e.code); else keysDown.delete(e.code);
    const a = keyAction(e.code);
    if (a >= 0) {
      if (down) pressed.add(a); else pressed.delete(a);
      e.preventDefault();
      return;
    }
    if (!down) { if (e.code === 'Backquote') { fastHeld = false; e.preventDefault(); } return; }
    switch (e.code) {
      case 'Backquote': fastHeld = !paused; break;
      case 'F9': if (!e.repeat) togglePause(); break;
      case 'F10': advance(); break;
      case 'F5': if (!e.repeat) saveSlot(); break;
      case 'F7': if (!e.repeat) loadSlot(); break;
      default: return;
    }
    e.preventDefault();
  }
  let padHeld = [];
  function pollPads() {
    padHeld = [];
    if (!navigator.getGamepads) return;
    for (const pad of navigator.getGamepads()) {
      if (!pad) continue;
      // The left stick always steers (the desktop's threshold: 12000 of 32767).
      const t = 12000 / 32767, x = pad.axes[0] || 0, y = pad.axes[1] || 0;
      if (x > t) padHeld.push(3); else if (x < -t) padHeld.push(2);
      if (y > t) padHeld.push(1); else if (y < -t) padHeld.push(0);
      settings.pads.forEach((sdl, a) => {
        const b = sdl === 100 ? 6 : sdl === 101 ? 7 : SDL_PAD_TO_STANDARD[sdl]; // the triggers too
        if (b !== undefined && pad.buttons[b] && pad.buttons[b].pressed) padHeld.push(a);
      });
      if (rebinding && rebinding.pad) {
        for (const [sdl, b] of Object.entries(SDL_PAD_TO_STANDARD)) {
          if (pad.buttons[b] && pad.buttons[b].pressed) {
            settings.pads[rebinding.action] = Number(sdl);
            rebinding = null;
            saveSettings();
            drawBindings();
            break;
          }
        }
      }
    }
  }
  function padActions() { return padHeld; }

  // ---- the player's buttons ----
  function togglePause() {
    paused = !paused;
    fastHeld = false;
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    schedule();
  }
  function advance() {
    if (!paused) return;
    runOne(false);
    drawPicture();
  }
  function slot() { return Number($('slot').value); }
  async function saveSlot() {
    try { await dbPut('slots', slot(), saveState()); status('Saved in slot ' + slot()); } catch (e) { status(String(e)); }
  }
  async function loadSlot() {
    const bytes = await dbGet('slots', slot()).catch(() => null);
    if (!bytes) { status('Slot ' + slot() + ' is empty'); return; }
    try { loadState(bytes); drawPicture(); status('Loaded slot ' + slot()); } catch (e) { status(e.message); }
  }
  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url; a.download = name;
    document.body.appendChild(a); a.click(); a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
  async function filesOf(list) {
    const out = [];
    for (const f of list) out.push({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) });
    return out;
  }
  async function chooseSet(list) {
    if (!list || !list.length) return;
    status('Preparing the set…');
    try {
      await openSet(await filesOf(list), true);
      status('Set ready: it stays in this browser until "Forget set"');
    } catch (e) {
      status(e.message);
    }
  }

  function drawBindings() {
    const body = $('bindings').tBodies[0];
    body.textContent = '';
    ACTIONS.forEach((_, a) => {
      const tr = body.insertRow();
      tr.insertCell().textContent = LABELS[a];
      for (const pad of [false, true]) {
        const b = document.createElement('button');
        const waiting = rebinding && rebinding.action === a && rebinding.pad === pad;
        b.textContent = waiting ? 'press…' : pad ? (PAD_NAMES[settings.pads[a]] || String(settings.pads[a]))
          : (SCAN_TO_CODE[settings.keys[a]] || String(settings.keys[a]));
        b.onclick = () => { rebinding = { action: a, pad }; drawBindings(); };
        tr.insertCell().appendChild(b);
      }
    });
  }
  function buildSettings() {
    const box = $('switches');
    SWITCHES.forEach((label, i) => {
      const l = document.createElement('label');
      const c = document.createElement('input');
      c.type = 'checkbox'; c.checked = settings.switches[i];
      c.onchange = () => { settings.switches[i] = c.checked; saveSettings(); };
      l.append(c, ' ' + label, document.createElement('br'));
      box.appendChild(l);
    });
    $('volume').value = settings.volume;
    $('volume-value').textContent = settings.volume;
    $('volume').oninput = () => {
      settings.volume = Number($('volume').value);
      $('volume-value').textContent = settings.volume;
      saveSettings();
    };
    $('reset-controls').onclick = () => {
      const d = defaultSettings();
      settings.keys = d.keys; settings.pads = d.pads;
      saveSettings(); drawBindings();
    };
    drawBindings();
  }

  function fitCanvas() {
    const stage = $('stage');
    const s = Math.max(1, Math.floor(Math.min(stage.clientWidth / W, stage.clientHeight / H)));
    $('screen').style.width = W * s + 'px';
    $('screen').style.height = H * s + 'px';
  }

  function wire() {
    addEventListener('keydown', (e) => onKey(e, true));
    addEventListener('keyup', (e) => onKey(e, false));
    addEventListener('blur', () => { pressed.clear(); keysDown.clear(); fastHeld = false; });
    addEventListener('pointerdown', () => startSound());
    addEventListener('resize', fitCanvas);
    document.addEventListener('visibilitychange', () => { scheduled = false; schedule(); });
    $('open-set').onclick = () => $('set-files').click();
    $('set-files').onchange = () => { chooseSet(Array.from($('set-files').files)); $('set-files').value = ''; };
    $('forget-set').onclick = async () => {
      await dbDelete('sets', 'current').catch(() => {});
      status('The kept set is forgotten; the demo plays');
      text(M._mw_start_demo());
      afterPowerOn();
    };
    $('pause').onclick = togglePause;
    $('advance').onclick = advance;
    $('fast').onpointerdown = () => { fastHeld = !paused; };
    $('fast').onpointerup = $('fast').onpointerleave = () => { fastHeld = false; };
    for (let i = 0; i < 10; i++) $('slot').add(new Option(String(i), String(i)));
    $('save-slot').onclick = saveSlot;
    $('load-slot').onclick = loadSlot;
    $('download-state').onclick = () => download(saveState(), 'mirewick-' + M._mw_frame_counter() + '.mwstate');
    $('upload-state').onclick = () => $('state-file').click();
    $('state-file').onchange = async () => {
      const f = $('state-file').files[0];
      $('state-file').value = '';
      if (!f) return;
      try { loadState(new Uint8Array(await f.arrayBuffer())); drawPicture(); status('State loaded'); } catch (e) { status(e.message); }
    };
    $('movie').onclick = () => {
      try {
        if (M._mw_movie_status() === 1) { saveMovie(); status('Movie saved'); } else { recordMovie(); status('Recording a movie'); }
      } catch (e) { status(e.message); }
    };
    $('upload-movie').onclick = () => $('movie-file').click();
    $('movie-file').onchange = async () => {
      const f = $('movie-file').files[0];
      $('movie-file').value = '';
      if (!f) return;
      try { playMovie(new Uint8Array(await f.arrayBuffer())); status('Playing ' + f.name); } catch (e) { status(e.message); }
    };
    $('settings-button').onclick = () => { $('settings').hidden = !$('settings').hidden; };
    const stage = $('stage');
    stage.addEventListener('dragover', (e) => { e.preventDefault(); $('drop-hint').hidden = false; });
    stage.addEventListener('dragleave', () => { $('drop-hint').hidden = true; });
    stage.addEventListener('drop', (e) => { e.preventDefault(); $('drop-hint').hidden = true; chooseSet(Array.from(e.dataTransfer.files)); });
    fitCanvas();
  }

  // ---- the page's API ----
  let readyResolve, readyReject;
  const api = {
    ready: new Promise((res, rej) => { readyResolve = res; readyReject = rej; }),
    frame: () => M._mw_frame_counter(),
    pause: () => { if (!paused) togglePause(); },
    resume: () => { if (paused) togglePause(); },
    get paused() { return paused; },
    runFrames: (n) => new Promise((resolve) => {
      waiters.push({ at: framesRun + Math.max(0, n | 0), resolve });
      waiters.sort((a, b) => a.at - b.at);
      if (!(n > 0)) { waiters.shift(); resolve(M._mw_frame_counter()); return; }
      scheduled = false;
      schedule();
    }),
    picture,
    saveState,
    loadState: (bytes) => new Promise((resolve) => { loadState(bytes); drawPicture(); resolve(); }),
    loadSet: (zipBytes) => openSet([{ name: 'gloamrot.zip', bytes: new Uint8Array(zipBytes) }], false),
    press: (action, frames) => {
      const a = ACTIONS.indexOf(action);
      if (a < 0) throw new Error('unknown action ' + action + ' (one of ' + ACTIONS.join(', ') + ')');
      scripted.set(a, Math.max(1, frames | 0));
    },
    // Movies in the desktop's format: recording from the board as it stands,
    // stopped into the file's bytes; a file played from its start.
    recordMovie,
    stopMovie,
    playMovie: (bytes) => new Promise((resolve) => { playMovie(new Uint8Array(bytes)); resolve(); }),
    movieStatus: () => ['none', 'recording', 'playing'][M._mw_movie_status()] || 'ended',
    // The page's own figures (see `timing` above) and its sound queue.
    timing: () => Object.assign({}, timing),
    audioState: () => (audio ? { state: audio.ctx.state, queued: audio.queued, underruns: audio.underruns } : null),
  };
  window.mirewick = api;

  createMirewick().then(async (module) => {
    M = module;
    settings = loadSettings();
    applySettings();
    mkdirs('/mw');
    if (!(await openKeptSet())) {
      const why = text(M._mw_start_demo());
      if (why) throw new Error(why);
    }
    wire();
    buildSettings();
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    drawPicture();
    schedule();
    readyResolve();
  }).catch((e) => { status('Cannot start: ' + (e && e.message ? e.message : e)); readyReject(e); });
})();
