// game_browser_test.mjs -- the browser's game (build-web/web) in Debian's chromium, served from
// loopback by a small server of the test's own that also answers the score exchange:
//  - the first play frame on the canvas is the native software renderer's first play frame;
//  - the recorded whole run, fed one entry a frame through the page's test hook, clears all 14
//    stages on exactly the recorded frames (each clear's report leaves in its frame);
//  - keys and mouse clicks turn, charge and launch the ball, with the launch's sound over the
//    music; the id the hello gets is kept by the page's storage over a reload;
//  - the game's message boxes show on the page, Escape ends the run with a link back to the
//    leaderboard, and a lost WebGL context comes back and the game draws on;
//  - served by a real quolva-server at /play/, a clear the page reports lands on its leaderboard;
//  - ?watch=STAGE&player=ID plays the proof of a clear of the recorded run (the page's server
//    gives its bytes) to exactly its clear, at the game's frame rate, ending on the picture the
//    native program's watch ends on, whatever the player presses meanwhile, reporting nothing;
//    a missing, damaged or failing proof is said so on the page.
// Exits 77 (skipped) while build-web/web holds no build.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = process.env.QUOLVA_WEB_BUILD ?? join(here, '../../build-web/web');
if (!existsSync(join(web, 'quolva.html'))) {
  console.log(`no browser build in ${web} (scripts/build-web.sh makes it): skipped`);
  process.exit(77);
}
let chromium;
try {
  // The leaderboard's browser test installs playwright-core (npm ci in tests/web).
  ({ chromium } = await import(join(here, '../web/node_modules/playwright-core/index.mjs')));
} catch (error) {
  console.error('playwright-core is missing: run "npm ci --prefix tests/web" (scripts/run-tests.sh does)');
  process.exit(1);
}
const nativeTool = process.env.QUOLVA_NATIVE_FIRST_FRAME;
const proofsTool = process.env.QUOLVA_WHOLE_RUN_PROOFS;
const gameDir = process.env.QUOLVA_GAME_DIR;
const replayPath = process.env.QUOLVA_REPLAY ?? join(here, '../../data/replays/full-run.txt');
const shots = process.env.QUOLVA_SCREENSHOTS ?? 'screenshots';
const browserPath = process.env.QUOLVA_CHROMIUM ?? '/usr/bin/chromium';
assert.ok(nativeTool && gameDir, 'QUOLVA_NATIVE_FIRST_FRAME and QUOLVA_GAME_DIR must be set');
mkdirSync(shots, { recursive: true });
const scratch = mkdtempSync(join(tmpdir(), 'quolva-web-game-'));

const W = 1024;
const H = 768;

// ---- the page's server: the build's files, and the exchange answered as the test says ----
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream',
};
const exchange = {
  answer: 'none',  // 'none': 204, the server sends nothing; 'ids': hello -> id 42, result -> 7 / 300
  requests: [],
};
const server = createServer((req, res) => {
  if (req.url === '/api/exchange' && req.method === 'POST') {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      exchange.requests.push([...body]);
      if (exchange.answer === 'ids') {
        const hello = body.length === 8 && body[2] === 0;
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        res.end(Buffer.from(hello ? [6, 0, 0, 0, 42, 0] : [10, 0, 1, 0, 0, 0, 7, 0, 44, 1]));
      } else {
        res.writeHead(204);
        res.end();
      }
    });
    return;
  }
  const path = normalize(join(web, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
  if (req.method !== 'GET' || !path.startsWith(web + '/') || !existsSync(path)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
  res.end(readFileSync(path));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}`;

// ---- what is compared ----
function readPpm(path) {
  const bytes = readFileSync(path);
  const header = bytes.subarray(0, 20).toString('latin1').split(/\s+/);
  assert.deepEqual(header.slice(0, 4), ['P6', String(W), String(H), '255']);
  const start = bytes.length - W * H * 3;
  return bytes.subarray(start);
}

// The canvas's pixels as RGB rows, read through a 2D canvas (the WebGL one keeps its picture).
async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const copy = document.createElement('canvas');
    copy.width = 1024;
    copy.height = 768;
    const context = copy.getContext('2d');
    context.drawImage(document.getElementById('canvas'), 0, 0);
    const rgba = context.getImageData(0, 0, 1024, 768).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// Where the ball is: the middle column of its light-blue pixels in the band above the floor
// (nothing else on stage 1 down there is that colour; the goal's light pixels are greener).
function ballX(rgb) {
  let sum = 0;
  let count = 0;
  for (let y = 600; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 3;
      if (rgb[i + 2] > 200 && rgb[i + 2] > rgb[i + 1] + 20 && rgb[i] < rgb[i + 2] - 40) {
        sum += x;
        count++;
      }
    }
  }
  return count > 20 ? sum / count : NaN;
}

// ---- the browser ----
const browser = await chromium.launch({
  executablePath: browserPath,
  headless: true,
  // WebGL on the CPU (SwiftShader), and nothing of the browser's own talking to the network.
  args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const failures = [];
let checks = 0;
// QUOLVA_WEB_GAME_ONLY=words runs only the checks whose name holds them (while debugging one).
const only = process.env.QUOLVA_WEB_GAME_ONLY ?? '';
// allowed: what the page may say on its error console in this check (a file it was told to miss).
async function check(name, body, allowed = []) {
  if (!name.includes(only)) return;
  checks++;
  const context = await browser.newContext({ viewport: { width: 1100, height: 820 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  try {
    await body(page, context);
    assert.deepEqual(errors.filter((e) => !allowed.some((a) => a.test(e))), [], 'errors on the page');
    console.log(`ok - ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`not ok - ${name}\n${error.stack ?? error}`);
    await page.screenshot({ path: join(shots, `web-game-failed-${failures.length}.png`) }).catch(() => {});
  } finally {
    await context.close();
  }
}

// The page holds the game on its first play frame under "click to play".
async function openHeld(page) {
  await page.goto(`${base}/quolva.html`);
  await page.waitForSelector('#play:not([hidden])', { timeout: 30000 });
}

// The native picture: the first play frame, or with a proof the last picture of watching it.
function nativeFrame(name, ...proof) {
  const path = join(scratch, `${name}.ppm`);
  execFileSync(nativeTool, [gameDir, path, ...proof], { stdio: ['ignore', 'ignore', 'pipe'] });
  return readPpm(path);
}

// Compares a browser frame with a native one: every opaque pixel the same, and a translucent
// one of the HUD's band (at the top) at most 2 off a channel (see the first frame's check). A
// clear's number pop starts out enlarged and translucent over the band's lower edge, its texels
// stretched before the blend: a frame that shows it passes the rows it reaches, and a channel 3 off.
function compareFrames(native, browserFrame, name, { hudRows = 64, most = 2 } = {}) {
  let differing = 0;
  let worst = 0;
  let outsideHud = 0;
  for (let i = 0; i < native.length; i++) {
    const d = Math.abs(native[i] - browserFrame[i]);
    if (d === 0) continue;
    differing++;
    worst = Math.max(worst, d);
    if (Math.floor(i / 3 / W) >= hudRows) outsideHud++;
  }
  console.log(`# ${name}: ${differing} channel values differ (all in the HUD's band: ` +
              `${outsideHud === 0}), by at most ${worst}`);
  if (worst > most || outsideHud > 0) {
    const header = Buffer.from(`P6\n${W} ${H}\n255\n`, 'latin1');
    writeFileSync(join(shots, `${name}-browser.ppm`), Buffer.concat([header, browserFrame]));
    writeFileSync(join(shots, `${name}-native.ppm`), Buffer.concat([header, native]));
  }
  assert.equal(outsideHud, 0, 'channel values differ below the HUD');
  assert.ok(worst <= most, `a channel differs by ${worst}`);
}

async function startPlaying(page) {
  await page.click('#play');
  await page.waitForFunction(() => document.activeElement === document.getElementById('canvas'));
}

await check('the first play frame matches the native software renderer\'s', async (page) => {
  exchange.answer = 'none';
  const native = nativeFrame('native');
  const started = Date.now();
  await openHeld(page);
  console.log(`# page load to the first play frame: ${Date.now() - started} ms`);
  const browserFrame = await canvasPixels(page);
  await page.screenshot({ path: join(shots, 'web-game-first-frame.png') });
  // Every opaque pixel (background, board, ball) is the native one exactly: the pixel rule cuts
  // quads alike, the states are the same and the pictures the same files. A translucent one (the
  // HUD's dimmed digits, drawn at partial alpha, all in its band at the top) may differ by the
  // rounding of its blend: SDL's software renderer truncates twice in 8-bit integers (texel times
  // vertex colour, then the blend), WebGL blends in floats and rounds once.
  compareFrames(native, browserFrame, 'web-game-first-frame');
});

await check('the recorded whole run clears all 14 stages on exactly its frames', async (page) => {
  exchange.answer = 'ids';
  // The replay: one button set a frame from the first play frame on, and its clears.
  const buttons = [];
  const clears = [];
  for (const line of readFileSync(replayPath, 'latin1').split('\n')) {
    const f = line.trim().split(/\s+/);
    if (f[0] === 'frames') for (let i = 0; i < Number(f[1]); i++) buttons.push(Number(f[2]));
    if (f[0] === 'clear') clears.push([buttons.length - 1, Number(f[1]), Number(f[2]), Number(f[3])]);
  }
  assert.equal(clears.length, 14);
  // Every report the page sends, with the frame that sent it.
  await page.addInitScript((recorded) => {
    window.quolvaReplayButtons = recorded;
    window.quolvaSent = [];
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function (body) {
      // The reports only: the page's own files come by bodiless requests.
      if (body instanceof Uint8Array) {
        window.quolvaSent.push({ frame: window.Module.quolvaReplayFrame, bytes: Array.from(body) });
      }
      return send.call(this, body);
    };
  }, buttons);
  await openHeld(page);
  await startPlaying(page);
  await page.waitForFunction((last) => window.Module.quolvaReplayFrame >= last, buttons.length,
                             { timeout: 200000, polling: 500 });
  const sent = await page.evaluate(() => window.quolvaSent);
  const field = (bytes, i) => (bytes[2 * i] | (bytes[2 * i + 1] << 8)) << 16 >> 16;
  const reported = sent.filter((s) => s.bytes.length === 14 && field(s.bytes, 3) !== 0)
    .map((s) => [s.frame, field(s.bytes, 3), field(s.bytes, 4) & 0xFFFF, field(s.bytes, 5)]);
  assert.deepEqual(reported, clears);
  // The start report and the hello first, then each clear's result and its proof (kind 2, of the
  // stage just reported), every one answered (id 42 from the hello's reply on).
  assert.equal(sent.length, 2 + 2 * 14);
  assert.deepEqual(sent.slice(2).map((s) => field(s.bytes, 1)), Array.from({ length: 28 }, (_, i) => 1 + (i % 2)));
  assert.deepEqual(sent.slice(3).filter((_, i) => i % 2 === 0).map((s) => field(s.bytes, 3)), clears.map((c) => c[1]));
  assert.deepEqual(sent.slice(2).map((s) => field(s.bytes, 2)), Array(28).fill(42));
});

// The frames of a mono 16-bit wave file (the effects' format), from its data chunk's length.
function waveFrames(path) {
  const bytes = readFileSync(path);
  for (let at = 12; at + 8 <= bytes.length; at += 8 + bytes.readUInt32LE(at + 4) + (bytes.readUInt32LE(at + 4) & 1)) {
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.readUInt32LE(at + 4) / 2;
  }
  throw new Error(`no data chunk in ${path}`);
}

await check('keys and clicks turn, charge and launch the ball; the music and the launch sound; the id outlives a reload', async (page) => {
  exchange.answer = 'ids';
  // What reaches the page's sound output: every buffer started, with its length and loudest sample.
  await page.addInitScript(() => {
    window.quolvaHeard = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      const data = this.buffer ? this.buffer.getChannelData(0) : [];
      let peak = 0;
      for (const v of data) peak = Math.max(peak, Math.abs(v));
      window.quolvaHeard.push({ frames: this.buffer ? this.buffer.length : 0, peak });
      return start.apply(this, args);
    };
  });
  await openHeld(page);
  await startPlaying(page);
  const frame = () => canvasPixels(page);
  const atStart = ballX(await frame());
  assert.ok(atStart < 200, `the ball starts at the left (x ${atStart})`);
  // Keys: the aim turns right for a while, a short charge launches it; it comes down to the right.
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(300);
  await page.keyboard.up('ArrowRight');
  await page.keyboard.down('Space');
  await page.waitForTimeout(50);
  await page.keyboard.up('Space');
  await page.waitForTimeout(2500);
  const afterKeys = ballX(await frame());
  await page.screenshot({ path: join(shots, 'web-game-after-keys.png') });
  assert.ok(afterKeys > atStart + 40, `the keys launched the ball rightwards (x ${atStart} -> ${afterKeys})`);
  // The music streams in its short stretches, and the launch played its effect.
  const heard = await page.evaluate(() => window.quolvaHeard);
  const [launch, miss, clear] = ['ジ', 'オ', 'ク'].map((n) => waveFrames(join(gameDir, `ケポ_${n}.wav`)));
  const music = heard.filter((h) => ![launch, miss, clear].includes(h.frames) && h.peak > 0.01);
  assert.ok(music.length >= 20, `music heard in ${music.length} stretches`);
  assert.ok(heard.some((h) => h.frames === launch && h.peak > 0.01), 'the launch effect played');
  // Clicks on the canvas: the left button turns the aim back past straight up, a middle click
  // launches; the ball comes down to the left of where it lay.
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down({ button: 'left' });
  await page.waitForTimeout(900);
  await page.mouse.up({ button: 'left' });
  await page.mouse.down({ button: 'middle' });
  await page.waitForTimeout(50);
  await page.mouse.up({ button: 'middle' });
  await page.waitForTimeout(2500);
  const afterClicks = ballX(await frame());
  await page.screenshot({ path: join(shots, 'web-game-after-clicks.png') });
  assert.ok(afterClicks < afterKeys - 20, `the clicks launched the ball leftwards (x ${afterKeys} -> ${afterClicks})`);
  // The hello's id is in the page's storage: a reload starts with it.
  assert.match(await page.evaluate(() => localStorage.getItem('quolva:TOVA.INI')), /USERID=42/);
  exchange.requests = [];
  await page.reload();
  await page.waitForSelector('#play:not([hidden])', { timeout: 30000 });
  // The hello goes out once the start report before it is over.
  for (let waited = 0; waited < 5000 && !exchange.requests.some((r) => r.length === 8); waited += 50) {
    await page.waitForTimeout(50);
  }
  const hello = exchange.requests.find((r) => r.length === 8);
  assert.ok(hello, 'a hello after the reload');
  assert.equal(hello[4] | (hello[5] << 8), 42, 'the hello after the reload carries the kept id');
});

await check('keys count only while the canvas has the focus; nothing stays held after it returns', async (page) => {
  exchange.answer = 'none';
  await openHeld(page);
  await startPlaying(page);
  const atStart = ballX(await canvasPixels(page));
  const blur = () => page.evaluate(() => document.getElementById('canvas').blur());
  const focus = () => page.evaluate(() => document.getElementById('canvas').focus());
  // Space pressed elsewhere on the page launches nothing.
  await blur();
  await page.keyboard.down('Space');
  await page.waitForTimeout(100);
  await page.keyboard.up('Space');
  await page.waitForTimeout(1500);
  // (The ball spins where it lies, so its middle column wavers by a pixel or so.)
  const still = ballX(await canvasPixels(page));
  assert.ok(Math.abs(still - atStart) < 5, `a key without the focus moved the ball (x ${atStart} -> ${still})`);
  // The right arrow goes down with the focus, which leaves before the key comes up: the canvas
  // never hears it come up. (Both in one task of the page, so that no frame sees the arrow.)
  // Once the focus is back the aim must not turn: a second of it would send the ball far right.
  await focus();
  await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    canvas.dispatchEvent(new KeyboardEvent('keydown', { code: 'ArrowRight', key: 'ArrowRight', bubbles: true }));
    canvas.blur();
  });
  await page.waitForTimeout(300);
  await focus();
  await page.waitForTimeout(1000);
  await page.keyboard.down('Space');
  await page.waitForTimeout(50);
  await page.keyboard.up('Space');
  await page.waitForTimeout(2500);
  const landed = ballX(await canvasPixels(page));
  assert.ok(Math.abs(landed - atStart) < 5, `the ball went straight up (x ${atStart} -> ${landed})`);
});

await check('the game\'s messages show on the page; Escape ends the run with a link back to the leaderboard', async (page) => {
  exchange.answer = 'none';
  await openHeld(page);
  await startPlaying(page);
  // F1 restarts, loading the pictures again: one of them is gone now.
  await page.evaluate(() => FS.unlink('/mat.bmp'));
  // The game reads the keys' state once a frame, so F1 is held until the restart has shown its
  // box: a press let go within one frame of a busy machine's slow frames is never seen. Each
  // frame that still sees it held restarts again, each restart with its own box.
  await page.keyboard.down('F1');
  const boxes = page.locator('#messages [role=alertdialog]');
  // The restart loads every picture and stage again: on a busy machine that can take a while.
  await boxes.first().waitFor({ timeout: 20000 });
  await page.keyboard.up('F1');
  await page.waitForTimeout(500);
  const box = boxes.first();
  assert.equal(await box.locator('h2').textContent(), 'ERROR');
  assert.match(await box.textContent(), /mat\.bmp の読み込み失敗/);
  for (let left = await boxes.count(); left > 0; left = await boxes.count()) {
    await boxes.first().locator('button').click();
  }
  assert.equal(await page.locator('#messages [role=alertdialog]').count(), 0);
  await page.evaluate(() => document.getElementById('canvas').focus());
  await page.keyboard.press('Escape');
  await page.waitForSelector('#ended:not([hidden])', { timeout: 5000 });
  assert.equal(await page.getAttribute('#ended a[href="/"]', 'href'), '/');
  assert.match(await page.textContent('#ended-text'), /The run is over/);
}, [/^mat\.bmp: /]);

await check('a lost WebGL context comes back and the game draws on', async (page) => {
  exchange.answer = 'none';
  await openHeld(page);
  await startPlaying(page);
  // A band of the board that stays as it is on stage 1 (the row of fixed spikes), and the grey
  // the frame is cleared to: the game draws its board again once the context is back.
  const band = (rgb) => rgb.subarray(400 * W * 3, 440 * W * 3);
  const before = band(await canvasPixels(page));
  await page.evaluate(() => {
    const gl = document.getElementById('canvas').getContext('webgl');
    window.quolvaLoseContext = gl.getExtension('WEBGL_lose_context');
    window.quolvaLoseContext.loseContext();
  });
  await page.waitForTimeout(500);
  await page.evaluate(() => window.quolvaLoseContext.restoreContext());
  await page.waitForFunction(() => !document.getElementById('canvas').getContext('webgl').isContextLost());
  await page.waitForTimeout(500);
  const after = band(await canvasPixels(page));
  assert.ok(before.equals(after), 'the board is drawn again as before the loss');
});

// The real thing: quolva-server as the package runs it (only proven times rank) serving the build
// at /play/ and taking the page's reports at /api/exchange. Stage 1 played from the recorded run;
// its clear is proven and lands on the leaderboard, while a forged 1-frame clear never shows; the
// leaderboard's watch link plays the proven run back in the page.
await check('played from the score server\'s /play/, a proven clear lands on its leaderboard and its watch link plays it', async (page) => {
  const serverPath = process.env.QUOLVA_SERVER;
  if (!serverPath) {
    console.log('# no quolva-server built: skipped');
    return;
  }
  const db = join(scratch, 'scores.db');
  const child = spawn(serverPath, ['serve', '--listen', '127.0.0.1:0', '--db', `sqlite:${db}`, '--http', '127.0.0.1:0',
                                   '--play', web, '--new-ids-per-minute', '0', '--ranks', 'proven',
                                   '--game-dir', gameDir], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  try {
    const webPort = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the server did not start:\n${log}`)), 20000);
      child.stderr.on('data', (chunk) => {
        log += chunk;
        const found = /game in a browser on http:\/\/127\.0\.0\.1:(\d+)\/play\//.exec(log);
        if (found) {
          clearTimeout(timer);
          resolve(found[1]);
        }
      });
      child.on('exit', (code) => reject(new Error(`the server exited (${code}):\n${log}`)));
    });
    const stage1 = [];
    for (const line of readFileSync(replayPath, 'latin1').split('\n')) {
      const f = line.trim().split(/\s+/);
      if (f[0] === 'frames') for (let i = 0; i < Number(f[1]); i++) stage1.push(Number(f[2]));
      if (f[0] === 'clear') break;
    }
    await page.addInitScript((recorded) => { window.quolvaReplayButtons = recorded; }, stage1);
    await page.goto(`http://127.0.0.1:${webPort}/play`);
    await page.waitForSelector('#play:not([hidden])', { timeout: 30000 });
    await startPlaying(page);
    // The hello's id, kept by the page, is the player the leaderboard must show.
    await page.waitForFunction(() => /USERID=\d+/.test(localStorage.getItem('quolva:TOVA.INI') ?? ''), null,
                               { timeout: 10000 });
    const id = Number(/USERID=(\d+)/.exec(await page.evaluate(() => localStorage.getItem('quolva:TOVA.INI')))[1]);
    assert.ok(id > 0, 'the server gave the page an id');
    let entries = [];
    for (let waited = 0; waited < 15000 && entries.length === 0; waited += 250) {
      await page.waitForTimeout(250);
      const answer = await fetch(`http://127.0.0.1:${webPort}/api/stages/1`);
      entries = (await answer.json()).entries;
    }
    assert.deepEqual(entries.map((e) => [e.rank, e.player, e.time, e.proven]), [[1, id, 53, true]]);
    const front = await (await fetch(`http://127.0.0.1:${webPort}/`)).text();
    assert.match(front, new RegExp(`#${id}\\b`), 'the front page lists the player');
    await page.screenshot({ path: join(shots, 'web-game-served.png') });

    // A forger's clear of stage 1 in 1 frame, under a fresh id: answered, never ranked.
    const post = async (words) => {
      const body = Buffer.alloc(words.length * 2);
      words.forEach((w, i) => body.writeUInt16LE(w & 0xFFFF, 2 * i));
      const answer = await fetch(`http://127.0.0.1:${webPort}/api/exchange`,
                                 { method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body });
      return Buffer.from(await answer.arrayBuffer());
    };
    const forger = (await post([8, 0, 0, 0xFFFF])).readUInt16LE(4);
    assert.ok(forger > 0 && forger !== id, `the forger got an id of its own (${forger})`);
    await post([14, 1, forger, 1, 1, 2, 0xFFFF]);
    const after = (await (await fetch(`http://127.0.0.1:${webPort}/api/stages/1`)).json()).entries;
    assert.deepEqual(after.map((e) => [e.rank, e.player, e.time]), [[1, id, 53]], 'the forged clear ranks');

    // The stage's page links the proven time to its watch, which plays the run to its clear.
    await page.goto(`http://127.0.0.1:${webPort}/stages/1`);
    await page.click('a.watch');
    await page.waitForSelector('#play:not([hidden])', { timeout: 30000 });
    assert.match(await page.textContent('#play'), /Click to watch/);
    await page.click('#play');
    const ended = await watchEnded(page, 30000);
    assert.equal(ended.end, 'watched', ended.text);
    assert.match(ended.text, /clear stage 1: \d+ frames, time 53,/);
    await page.screenshot({ path: join(shots, 'web-game-served-watch.png') });
  } finally {
    child.kill('SIGTERM');
  }
});

// ---- watching a recorded clear: ?watch=STAGE&player=ID ----
// The proofs the game's recorder writes as the recorded whole run plays (whole_run_proofs), as a
// score server would keep them; made once, when a watch check first needs them.
let wholeRunProofs = null;
function proofOf(stage, player) {
  if (!wholeRunProofs) {
    assert.ok(proofsTool, 'QUOLVA_WHOLE_RUN_PROOFS must be set');
    const dir = join(scratch, 'proofs');
    execFileSync(proofsTool, [gameDir, replayPath, dir]);
    wholeRunProofs = new Map();
    for (let k = 1; k <= 14; k++) wholeRunProofs.set(k, readFileSync(join(dir, `stage-${k}.proof`)));
  }
  const bytes = Buffer.from(wholeRunProofs.get(stage));
  bytes.writeUInt16LE(player, 4);  // the player's id: the replay does not read it
  return bytes;
}
const proofWord = (bytes, i) => bytes.readUInt16LE(2 * i);
// The rows the pop of a clear's number covers on the clear's frame, and how far its blend rounds.
const popBand = { hudRows: 80, most: 3 };

// Opens the page watching stage for player, the page's server giving answer for its proof; the
// hold's click given once the page asks for one (a run that cannot be watched asks for none).
async function openWatch(page, stage, player, answer, address = `?watch=${stage}&player=${player}`) {
  exchange.answer = 'ids';
  exchange.requests = [];
  await page.route(`**/api/proofs/**`, (route) => {
    const asked = new URL(route.request().url()).pathname;
    if (asked !== `/api/proofs/${stage}/${player}`) return route.fulfill({ status: 404 });
    return route.fulfill(answer);
  });
  await page.goto(`${base}/quolva.html${address}`);
  await page.waitForSelector('#play:not([hidden]), #ended:not([hidden])', { timeout: 30000 });
}

async function watchEnded(page, timeout) {
  await page.waitForSelector('#ended:not([hidden])', { timeout });
  return {
    end: await page.getAttribute('#ended', 'data-watch'),
    text: await page.textContent('#ended-text'),
    back: await page.getAttribute('#ended a >> nth=0', 'href'),
  };
}

// Nothing of a watch reaches the score server, and the player's stored id stays as it was.
async function assertNothingReported(page) {
  await page.waitForTimeout(300);
  assert.deepEqual(exchange.requests, [], 'the watch exchanged with the score server');
  assert.equal(await page.evaluate(() => localStorage.getItem('quolva:TOVA.INI')), null);
}

await check('a watched proof plays its stage to exactly its clear at the game\'s frame rate, ending on the native picture of its clear', async (page) => {
  const stage = 14;
  const bytes = proofOf(stage, 42);
  const frames = proofWord(bytes, 5);
  const claimed = proofWord(bytes, 4);
  await openWatch(page, stage, 42, { status: 200, contentType: 'application/octet-stream', body: bytes });
  assert.match(await page.textContent('#play'), /Click to watch/);
  const started = Date.now();
  await page.click('#play');
  // A few seconds in: stage 14's board, its fixed rows of spikes as the native picture has them.
  await page.waitForTimeout(5000);
  const native = nativeFrame('native-watch-14', join(scratch, 'proofs', `stage-${stage}.proof`));
  const during = await canvasPixels(page);
  await page.screenshot({ path: join(shots, 'web-game-watch-during.png') });
  const spikes = (rgb) => rgb.subarray(384 * W * 3, 416 * W * 3);
  let same = 0;
  for (let i = 0; i < spikes(native).length; i++) same += spikes(native)[i] === spikes(during)[i] ? 1 : 0;
  assert.ok(same / spikes(native).length > 0.98, `stage ${stage}'s spikes drawn (${same} of ${spikes(native).length} channel values)`);
  const ended = await watchEnded(page, 20000 + frames * 50);
  const seconds = (Date.now() - started) / 1000;
  console.log(`# watching stage ${stage}'s ${frames} frames took ${seconds.toFixed(1)} s ` +
              `(${(frames / seconds).toFixed(1)} frames a second)`);
  assert.equal(ended.end, 'watched', ended.text);
  assert.match(ended.text, new RegExp(`player 0042 clear stage ${stage}: ${frames} frames, time ${claimed},`));
  assert.equal(ended.back, `/stages/${stage}`);
  // One frame a displayed frame: not faster than the game's 60 a second.
  assert.ok(seconds >= frames / 60 * 0.95, `${frames} frames in ${seconds} s`);
  // The watch keeps the clear's picture: the native program's last picture of the same watch.
  await page.waitForTimeout(300);
  compareFrames(native, await canvasPixels(page), 'web-game-watch-end', popBand);
  await page.screenshot({ path: join(shots, 'web-game-watch-end.png') });
  await assertNothingReported(page);
});

await check('keys and clicks while watching steer nothing: the watch still ends on its clear\'s frame and picture', async (page) => {
  const stage = 13;
  const bytes = proofOf(stage, 7);
  const frames = proofWord(bytes, 5);
  await openWatch(page, stage, 7, { status: 200, contentType: 'application/octet-stream', body: bytes });
  await page.click('#play');
  // Everything the game plays with, and F1 (a restart) and a launch, all through the watch.
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (const [down, up] of [['ArrowRight', 600], ['Space', 200], ['F1', 100], ['ArrowLeft', 800], ['KeyD', 400]]) {
    await page.keyboard.down(down);
    await page.mouse.down({ button: down === 'Space' ? 'middle' : 'left' });
    await page.waitForTimeout(up);
    await page.mouse.up({ button: down === 'Space' ? 'middle' : 'left' });
    await page.keyboard.up(down);
  }
  await page.keyboard.down('Space');
  const ended = await watchEnded(page, 20000 + frames * 50);
  await page.keyboard.up('Space');
  assert.equal(ended.end, 'watched', ended.text);
  assert.match(ended.text, new RegExp(`clear stage ${stage}: ${frames} frames`));
  const native = nativeFrame('native-watch-13', join(scratch, 'proofs', `stage-${stage}.proof`));
  await page.waitForTimeout(300);
  compareFrames(native, await canvasPixels(page), 'web-game-watch-input-end', popBand);
  await page.screenshot({ path: join(shots, 'web-game-watch-input-end.png') });
  await assertNothingReported(page);
});

// What the page is told for a run that cannot be watched, and what it says.
const unwatchable = () => {
  const good = proofOf(1, 5);
  // Every frame's buttons let go: a well-formed proof of stage 1 whose ball never leaves.
  const idle = Buffer.from(good);
  let word = 23;
  for (let filled = 0; filled < 768; word++) filled += (proofWord(idle, word) >> 8) + 1;
  for (; word < idle.length / 2 - 1; word++) {
    const w = proofWord(idle, word);
    idle.writeUInt16LE((w & 0x8000) !== 0 ? 0x8000 : (w & 0x0FFF), 2 * word);
  }
  const octets = (body) => ({ status: 200, contentType: 'application/octet-stream', body });
  return [
    ['none kept', { status: 404 }, 'missing', /no recorded run/],
    ['the server failing', { status: 500 }, 'failed', /could not be fetched/],
    ['truncated', octets(good.subarray(0, good.length - 4)), 'damaged', /damaged: the length word/],
    ['garbage', octets(Buffer.from('not a proof at all, only some words of text that run on')), 'damaged', /damaged/],
    ['far too long', octets(Buffer.alloc(1 << 22, 0xAB)), 'damaged', /damaged: longer than any proof/],
    ['empty', octets(Buffer.alloc(0)), 'damaged', /damaged/],
    ['buttons let go', octets(idle), 'not-cleared', /does not clear stage 1: no clear in the recorded frames/],
    ['an address naming no stage', { status: 200, body: good }, 'missing', /no recorded run/, '?watch=15&player=5'],
  ];
};

await check('a run that cannot be watched (missing, damaged, failing) is said so on the page; the game draws on and reports nothing', async (page) => {
  const current = page;
  for (const [name, answer, end, text, address] of unwatchable()) {
    await current.unroute('**/api/proofs/**');
    await openWatch(current, 1, 5, answer, address);
    if (await current.isVisible('#play')) await current.click('#play');
    const ended = await watchEnded(current, 20000);
    assert.equal(ended.end, end, `${name}: ${ended.text}`);
    assert.match(ended.text, text, name);
    assert.match(ended.back, /^\/(stages\/1)?$/, name);
    await assertNothingReported(current);
    // The game draws on under the message: frames still come and no error was thrown.
    const frame = await current.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.ok(frame > 0, name);
    await current.screenshot({ path: join(shots, `web-game-watch-${name.replace(/\W+/g, '-')}.png`) });
  }
}, [/status of 404/, /status of 500/]);

await browser.close();
server.close();
rmSync(scratch, { recursive: true, force: true });
console.log(`${checks - failures.length} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
