// The page in Debian's headless chromium, compared with the native program:
// the native program's probe pictures and messages are the oracle. Serves
// the site on 127.0.0.1 itself and logs every request the page makes.
// usage: node page_test.mjs SITE_DIR NATIVE_PROGRAM FAKE_SET_TOOL WORK_DIR
// Prints the speed figures (never a pass/fail test) at the end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';

const [SITE, NATIVE, FAKE_SET, WORK] = process.argv.slice(2).map((p) => path.resolve(p));
const require = createRequire(path.join(process.cwd(), 'package.json'));
const puppeteer = require('puppeteer-core');

const W = 288, H = 224;
const LOOPBACK = '127.0.0.1';
let server, origin, browser, page;
const requests = [];

// ---- the native oracle ----
function native(args, cwd = WORK) {
  return spawnSync(NATIVE, args, { cwd, encoding: 'utf8' });
}
function ppmRgb(file) {
  const b = fs.readFileSync(file);
  // "P6\n288 224\n255\n" then the pixels
  let at = 0, fields = 0;
  while (fields < 4) {
    while (b[at] === 0x20 || b[at] === 0x0a) at++;
    while (b[at] !== 0x20 && b[at] !== 0x0a) at++;
    fields++;
  }
  const px = b.subarray(at + 1);
  assert.equal(px.length, W * H * 3, 'probe picture size');
  return px;
}
function probe(name, args, cwd = WORK) {
  const out = path.join(WORK, 'probe-' + name);
  const r = native(['--data', path.join(WORK, 'data-' + name), '--headless', '--probe', ...args, '--probe-out', out], cwd);
  assert.equal(r.status, 0, 'native probe ' + name + ': ' + r.stderr);
  return ppmRgb(path.join(out, 'last_frame.ppm'));
}
function rgbOf(rgba) {
  const out = Buffer.alloc(W * H * 3);
  for (let i = 0; i < W * H; i++) {
    out[3 * i] = rgba[4 * i]; out[3 * i + 1] = rgba[4 * i + 1]; out[3 * i + 2] = rgba[4 * i + 2];
  }
  return out;
}
function samePicture(pageRgba, nativeRgb, what) {
  const rgb = rgbOf(pageRgba);
  if (!rgb.equals(nativeRgb)) {
    let diff = 0;
    for (let i = 0; i < rgb.length; i++) if (rgb[i] !== nativeRgb[i]) diff++;
    assert.fail(what + ': ' + diff + ' of ' + rgb.length + ' bytes differ from the native picture');
  }
}

// ---- the page ----
async function openPage(query = '?paused') {
  if (page) await page.close();
  page = await browser.newPage();
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(origin + '/' + query);
  await page.evaluate(() => window.mirewick.ready);
}
const call = (fn, ...args) => page.evaluate(fn, ...args);
async function pagePicture() {
  return Buffer.from(await call(() => Array.from(window.mirewick.picture())));
}
// Waits for the page's status line to say something; fails with what it says instead.
async function waitStatus(re, timeout = 20000) {
  try {
    await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('status').textContent),
      { timeout }, re.source);
  } catch (e) {
    assert.fail('the page says "' + (await call(() => document.getElementById('status').textContent)) + '", not ' + re);
  }
}
async function runFrames(n) { return call((k) => window.mirewick.runFrames(k), n); }

function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
    '.txt': 'text/plain' };
  server = http.createServer((req, res) => {
    const url = new URL(req.url, origin);
    const rel = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(SITE, rel);
    if (!file.startsWith(SITE + path.sep) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, LOOPBACK, () => {
    origin = 'http:' + '//' + LOOPBACK + ':' + server.address().port;
    resolve();
  }));
}
function chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, 'chromium');
    if (fs.existsSync(p)) return p;
  }
  throw new Error('chromium is not on PATH (tools/setup.sh --web installs it)');
}

before(async () => {
  fs.mkdirSync(WORK, { recursive: true });
  await serve();
  const profile = fs.mkdtempSync(path.join(WORK, 'profile-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args, pipe: true });
  await openPage();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  const foreign = requests.filter((u) => !u.startsWith(origin + '/') && !u.startsWith('blob:') && !u.startsWith('data:'));
  console.log('# requests: ' + requests.length + ', to another origin: ' + foreign.length);
});

// ---- the cases ----
test('the demo starts at power-on, paused with ?paused', async () => {
  assert.equal(await call(() => window.mirewick.frame()), 0);
  assert.equal(await call(() => window.mirewick.paused), true);
});

test('frame 600 of the demo is the native probe picture of 600 frames', async () => {
  const want = probe('demo600', ['600', '--demo']);
  assert.equal(await runFrames(600), 600);
  samePicture(await pagePicture(), want, 'frame 600');
});

test('a state saved, 200 frames, the state loaded, 200 frames: the same picture', async () => {
  const state = await call(() => Array.from(window.mirewick.saveState()));
  const from = await call(() => window.mirewick.frame());
  await runFrames(200);
  const first = await pagePicture();
  await call((s) => window.mirewick.loadState(new Uint8Array(s)), state);
  assert.equal(await call(() => window.mirewick.frame()), from);
  await runFrames(200);
  assert.ok((await pagePicture()).equals(first), 'the picture after the state was loaded differs');
  // the page's state file is the program's format: the native program reads it
  fs.writeFileSync(path.join(WORK, 'page.mwstate'), Buffer.from(state));
  const want = probe('pagestate', ['200', '--demo', '--load-state', path.join(WORK, 'page.mwstate')]);
  samePicture(first, want, 'the native program continuing the page\'s state');
});

// The compressed bytes depend on the zstd version each was built with, so
// the program writes the page's state again as it read it: then the files
// must be the same to the byte.
test('the page\'s state file holds the program\'s state, byte for byte', async () => {
  await openPage();
  await runFrames(300);
  const pageFile = path.join(WORK, 'page-bytes.mwstate');
  fs.writeFileSync(pageFile, Buffer.from(await call(() => Array.from(window.mirewick.saveState()))));
  // the page plays the FM sound band-limited, as the desktop's window does
  const file = path.join(WORK, 'native-bytes.mwstate');
  let r = native(['--data', path.join(WORK, 'data-bytes'), '--demo', '--headless', '--audio-resampler', '1',
    '--probe', '300', '--probe-out', path.join(WORK, 'probe-bytes'), '--save-state-at', '300', file]);
  assert.equal(r.status, 0, r.stderr);
  const again = path.join(WORK, 'again.mwstate');
  r = native(['--data', path.join(WORK, 'data-bytes'), '--demo', '--headless', '--probe', '1', '--probe-out',
    path.join(WORK, 'probe-again'), '--load-state', pageFile, '--save-state-at', '0', again]);
  assert.equal(r.status, 0, r.stderr);
  assert.ok(fs.readFileSync(again).equals(fs.readFileSync(file)), 'the page\'s state is not the program\'s');
});

test('a damaged or foreign state is refused and the board is untouched', async () => {
  const good = await call(() => Array.from(window.mirewick.saveState()));
  const frame = await call(() => window.mirewick.frame());
  const picture = await pagePicture();
  const damaged = good.slice(); damaged[damaged.length - 3] ^= 0x55;
  const cases = [['damaged', damaged], ['cut short', good.slice(0, 100)], ['not a state', Array(200).fill(7)]];
  for (const [what, bytes] of cases) {
    const err = await call((s) => window.mirewick.loadState(new Uint8Array(s)).then(() => '', (e) => e.message), bytes);
    assert.notEqual(err, '', what + ' was accepted');
    assert.equal(await call(() => window.mirewick.frame()), frame, what);
    assert.ok((await pagePicture()).equals(picture), what + ': the picture changed');
  }
});

test('a state saved by the native program loads in the page and continues as natively', async () => {
  const file = path.join(WORK, 'native300.mwstate');
  const r = native(['--data', path.join(WORK, 'data-ns'), '--demo', '--headless', '--probe', '300',
    '--probe-out', path.join(WORK, 'probe-ns'), '--save-state-at', '300', file]);
  assert.equal(r.status, 0, r.stderr);
  const want = probe('ns500', ['200', '--demo', '--load-state', file]);
  await call((s) => window.mirewick.loadState(new Uint8Array(s)), Array.from(fs.readFileSync(file)));
  assert.equal(await call(() => window.mirewick.frame()), 300);
  await runFrames(200);
  samePicture(await pagePicture(), want, 'the native state continued 200 frames');
});

test('key presses through the page\'s keyboard reach the board', async () => {
  // each: the browser key, and the native program's scripted press of the same input
  const cases = [
    ['Digit5', ['--coin-frame', '100', '--input-hold', '6'], 100, 6],
    ['ArrowRight', ['--right-frame', '100', '--right-hold', '30'], 100, 30],
  ];
  for (const [key, args, at, hold] of cases) {
    await openPage();
    const want = probe('key-' + key, ['160', '--demo', ...args]);
    const unpressed = probe('nokey', ['160', '--demo']);
    await runFrames(at);
    await page.keyboard.down(key);
    await runFrames(hold);
    await page.keyboard.up(key);
    await runFrames(160 - at - hold);
    samePicture(await pagePicture(), want, key);
    assert.ok(!want.equals(unpressed), key + ': the press shows nothing in the picture, the case tests nothing');
  }
});

test('a key bound in the settings reaches the board, and stays bound on the next visit', async () => {
  await openPage();
  await page.click('#settings-button');
  const coinButton = 'table#bindings tbody tr:nth-child(8) td:nth-child(2) button';
  await page.click(coinButton);
  await page.keyboard.press('KeyC');
  assert.equal(await page.$eval(coinButton, (b) => b.textContent), 'KeyC');
  await openPage();
  const want = probe('press-coin', ['160', '--demo', '--coin-frame', '100', '--input-hold', '6']);
  await runFrames(100);
  await page.keyboard.down('KeyC');
  await runFrames(6);
  await page.keyboard.up('KeyC');
  await runFrames(54);
  samePicture(await pagePicture(), want, 'the coin on C');
  await page.click('#settings-button');
  await page.click('#reset-controls');
  assert.equal(await page.$eval(coinButton, (b) => b.textContent), 'Digit5');
});

test('a pad through the Gamepad API reaches the board with the desktop\'s pad bindings', async () => {
  // each: what the pad does (standard-layout buttons, or the left stick),
  // and the native program's scripted press of the same input
  const cases = [
    ['Back', { buttons: [8] }, ['--coin-frame', '100', '--input-hold', '6'], 6],
    ['d-pad right', { buttons: [15] }, ['--right-frame', '100', '--right-hold', '30'], 30],
    ['left stick right', { axes: [0.9, 0] }, ['--right-frame', '100', '--right-hold', '30'], 30],
  ];
  for (const [what, held, args, hold] of cases) {
    if (page) await page.close();
    page = await browser.newPage();
    page.on('request', (r) => requests.push(r.url()));
    // a pad the page can read, released until the case holds it
    await page.evaluateOnNewDocument(() => {
      window.fakePad = { buttons: [], axes: [0, 0] };
      navigator.getGamepads = () => [{
        id: 'test pad', mapping: 'standard', connected: true, axes: window.fakePad.axes,
        buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: window.fakePad.buttons.includes(i), value: 0 })),
      }];
    });
    await page.goto(origin + '/?paused');
    await call(() => window.mirewick.ready);
    const want = probe('pad-' + what.replace(/ /g, '-'), ['160', '--demo', ...args]);
    await runFrames(100);
    await call((h) => Object.assign(window.fakePad, h), held);
    await runFrames(hold);
    await call(() => Object.assign(window.fakePad, { buttons: [], axes: [0, 0] }));
    await runFrames(60 - hold);
    samePicture(await pagePicture(), want, what);
  }
});

test('press() holds an action for its frames', async () => {
  await openPage();
  const want = probe('press-coin', ['160', '--demo', '--coin-frame', '100', '--input-hold', '6']);
  await runFrames(100);
  await call(() => window.mirewick.press('coin', 6));
  await runFrames(60);
  samePicture(await pagePicture(), want, 'press(coin, 6)');
  const err = await call(() => { try { window.mirewick.press('fly', 1); return ''; } catch (e) { return e.message; } });
  assert.match(err, /unknown action/);
});

// A set of the supported layout from mw-fake-set, zipped two ways.
function fakeZips() {
  const folder = path.join(WORK, 'fake-set');
  fs.rmSync(folder, { recursive: true, force: true });
  execFileSync(FAKE_SET, [folder]);
  const zips = {};
  for (const [how, opt] of [['deflated', '-9'], ['stored', '-0']]) {
    const zip = path.join(WORK, how, 'gloamrot.zip');
    fs.mkdirSync(path.dirname(zip), { recursive: true });
    fs.rmSync(zip, { force: true });
    execFileSync('zip', ['-q', '-r', opt, zip, '.'], { cwd: folder });
    zips[how] = zip;
  }
  return zips;
}

test('a zipped set through loadSet runs frame 40 as the native probe does', async () => {
  const zips = fakeZips();
  for (const [how, zip] of Object.entries(zips)) {
    await openPage();
    const want = probe('set-' + how, ['40', zip]);
    await runFrames(25); // the demo runs; the set then starts at power-on
    await call((b) => window.mirewick.loadSet(new Uint8Array(b)), Array.from(fs.readFileSync(zip)));
    assert.equal(await call(() => window.mirewick.frame()), 0, how);
    assert.equal(await call(() => window.mirewick.paused), true, how);
    await runFrames(40);
    samePicture(await pagePicture(), want, how + ' set, frame 40');
  }
});

test('a damaged zip is refused with the program\'s message and the running set stays', async () => {
  const zips = fakeZips();
  const whole = fs.readFileSync(zips.deflated);
  const flipped = Buffer.from(whole); flipped[Math.floor(whole.length / 2)] ^= 0xff;
  const cases = [['cut short', whole.subarray(0, 1000)], ['a byte flipped', flipped]];
  for (const [what, bytes] of cases) {
    const dir = path.join(WORK, 'bad-' + what.replace(/ /g, '-'));
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'gloamrot.zip'), bytes);
    const r = native(['--data', path.join(dir, 'data'), '--headless', '--probe', '1', 'gloamrot.zip'], dir);
    assert.notEqual(r.status, 0, what + ': the native program took it');
    const said = r.stderr.trim().split('\n').pop().replace(/^error: /, '');
    await openPage();
    await runFrames(30);
    const before = await pagePicture();
    const err = await call((b) => window.mirewick.loadSet(new Uint8Array(b)).then(() => '', (e) => e.message),
      Array.from(bytes));
    // the same words; the folder the archive lay in is the machine's own
    const words = (s) => s.replace(/\S*\/gloamrot\.zip/g, 'gloamrot.zip');
    assert.equal(words(err), words(said), what);
    assert.equal(await call(() => window.mirewick.frame()), 30, what + ': the running set was left');
    assert.ok((await pagePicture()).equals(before), what);
  }
});

test('a movie recorded in the page verifies in the native program; a native movie plays in the page', async () => {
  await openPage();
  await runFrames(50);
  await call(() => window.mirewick.recordMovie());
  assert.equal(await call(() => window.mirewick.movieStatus()), 'recording');
  await runFrames(50);
  await call(() => window.mirewick.press('coin', 5));
  await runFrames(100);
  await call(() => window.mirewick.press('start', 5));
  await runFrames(150);
  const movie = await call(() => Array.from(window.mirewick.stopMovie()));
  const file = path.join(WORK, 'page.mwmovie');
  fs.writeFileSync(file, Buffer.from(movie));
  const r = native(['--data', path.join(WORK, 'data-verify'), '--demo', '--verify-movie', file]);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^300 frames, hash [0-9A-F]{16}, ok$/m);

  // from power-on, with the native program's scripted presses
  const nativeMovie = path.join(WORK, 'native.mwmovie');
  const want = probe('movie', ['300', '--demo', '--coin-frame', '100', '--start-frame', '150', '--record-movie', nativeMovie]);
  await runFrames(20); // the page elsewhere; the movie puts the board at power-on
  await call((b) => window.mirewick.playMovie(b), Array.from(fs.readFileSync(nativeMovie)));
  assert.equal(await call(() => window.mirewick.movieStatus()), 'playing');
  await runFrames(300);
  samePicture(await pagePicture(), want, 'the native movie played in the page');
  const damaged = Array.from(fs.readFileSync(nativeMovie)); damaged[damaged.length - 1] ^= 1;
  const err = await call((b) => window.mirewick.playMovie(b).then(() => '', (e) => e.message), damaged);
  assert.notEqual(err, '');
});

test('sound starts on the first click, and the hint says so until then', async () => {
  await openPage('');
  const hint = () => call(() => !document.getElementById('sound-hint').hidden);
  assert.equal(await hint(), true, 'no hint before the click');
  assert.equal(await call(() => window.mirewick.audioState()), null, 'sound started before any click');
  await page.mouse.click(10, 10);
  await page.waitForFunction(() => window.mirewick.audioState() && window.mirewick.audioState().state === 'running');
  assert.equal(await hint(), false, 'the hint stays after the click');
  // the frames' blocks reach the worklet's queue
  await page.waitForFunction(() => window.mirewick.audioState().queued > 0, { timeout: 10000 });
});

test('pause and frame advance through the keys', async () => {
  await openPage('');
  await page.waitForFunction(() => window.mirewick.frame() > 5);
  await page.keyboard.press('F9');
  assert.equal(await call(() => window.mirewick.paused), true);
  const at = await call(() => window.mirewick.frame());
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(await call(() => window.mirewick.frame()), at, 'frames ran while paused');
  for (let i = 0; i < 3; i++) await page.keyboard.press('F10');
  assert.equal(await call(() => window.mirewick.frame()), at + 3);
  await page.keyboard.press('F9');
  await page.waitForFunction((f) => window.mirewick.frame() > f + 3, {}, at);
});

test('a set chosen in the file picker is kept for the next visit, slots too, until forgotten', async () => {
  const zips = fakeZips();
  const want = probe('kept', ['40', zips.deflated]);
  await openPage();
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-set')]);
  await chooser.accept([zips.deflated]);
  await waitStatus(/Set ready/);
  await runFrames(10);
  await page.click('#save-slot');
  await waitStatus(/Saved in slot/);
  // the next visit: the kept set at power-on at once
  await openPage();
  assert.equal(await call(() => window.mirewick.frame()), 0);
  await runFrames(40);
  samePicture(await pagePicture(), want, 'the kept set, frame 40');
  await page.click('#load-slot');
  await waitStatus(/Loaded slot/);
  assert.equal(await call(() => window.mirewick.frame()), 10);
  await page.click('#forget-set');
  await waitStatus(/forgotten/);
  await openPage();
  const demo = probe('demo40', ['40', '--demo']);
  await runFrames(40);
  samePicture(await pagePicture(), demo, 'the demo again after "Forget set"');
});

test('the 30 files themselves, through the picker', async () => {
  const zips = fakeZips();
  const folder = path.join(WORK, 'fake-set');
  const want = probe('loose', ['40', folder]);
  await openPage();
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-set')]);
  await chooser.accept(fs.readdirSync(folder).map((n) => path.join(folder, n)));
  await waitStatus(/Set ready/);
  await runFrames(40);
  samePicture(await pagePicture(), want, 'the loose files, frame 40');
  assert.ok(zips.stored);
  await page.click('#forget-set');
  await waitStatus(/forgotten/);
});

test('a zip dropped on the picture is taken like a chosen one', async () => {
  const zips = fakeZips();
  const want = probe('dropped', ['40', zips.stored]);
  await openPage();
  await call((bytes) => {
    const t = new DataTransfer();
    t.items.add(new File([new Uint8Array(bytes)], 'gloamrot.zip', { type: 'application/zip' }));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: t, bubbles: true, cancelable: true }));
  }, Array.from(fs.readFileSync(zips.stored)));
  await waitStatus(/Set ready/);
  await runFrames(40);
  samePicture(await pagePicture(), want, 'the dropped set, frame 40');
  await page.click('#forget-set');
  await waitStatus(/forgotten/);
});

test('the page asks nothing of another origin', async () => {
  assert.ok(requests.length > 0, 'no request was logged at all');
  const foreign = requests.filter((u) => !u.startsWith(origin + '/') && !u.startsWith('blob:') && !u.startsWith('data:'));
  assert.deepEqual(foreign, []);
});

// Figures only, never a pass or fail: the demo's speed through runFrames
// while paused (as fast as the page runs it), and the page's own cost per
// frame while it plays at the real rate with its sound on.
test('speed (figures only)', async () => {
  await openPage();
  await runFrames(60);
  const fast = await call(async () => {
    const m = window.mirewick;
    const a = m.timing();
    const t0 = performance.now();
    await m.runFrames(1800);
    const ms = performance.now() - t0;
    const b = m.timing();
    const n = b.frames - a.frames;
    return { fps: n / (ms / 1000), wall: ms / n, board: (b.emulateMs - a.emulateMs) / n,
      page: (b.pageMs - a.pageMs + b.drawMs - a.drawMs) / n };
  });
  console.log(`# speed: ${fast.fps.toFixed(0)} frames/s through runFrames, ${(fast.fps / 60.606).toFixed(1)}x real time ` +
    `(60.606 fps); per frame ${fast.wall.toFixed(3)} ms, of which the board ${fast.board.toFixed(3)} ms ` +
    `and the page ${fast.page.toFixed(3)} ms`);
  await page.mouse.click(10, 10); // sound on
  await call(() => window.mirewick.resume());
  await new Promise((r) => setTimeout(r, 500));
  const live = await call(async () => {
    const m = window.mirewick;
    const a = m.timing();
    await new Promise((r) => setTimeout(r, 2000));
    const b = m.timing();
    const n = b.frames - a.frames;
    return { fps: n / 2, page: (b.pageMs - a.pageMs) / n, draw: (b.drawMs - a.drawMs) / Math.max(1, b.draws - a.draws),
      board: (b.emulateMs - a.emulateMs) / n, sound: m.audioState() };
  });
  console.log(`# playing: ${live.fps.toFixed(1)} frames/s; per frame the board ${live.board.toFixed(3)} ms, the page's ` +
    `input and sound ${live.page.toFixed(3)} ms, a picture drawn ${live.draw.toFixed(3)} ms; sound ` +
    JSON.stringify(live.sound));
});
