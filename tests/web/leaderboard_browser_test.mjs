// leaderboard_browser_test.mjs -- the web leaderboard in Debian's chromium: tables match the clears the
// game's own client sent, the stage and player pages open, a new record shows up live within 2 s,
// the live pager counts pages as the server does, and every asset a page links loads.
// Screenshots (desktop and phone widths) go to $QUOLVA_SCREENSHOTS.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  console.error('playwright-core is missing: run "npm ci --prefix tests/web" (scripts/run-tests.sh does)');
  process.exit(1);
}

const server = process.env.QUOLVA_SERVER;
const client = process.env.QUOLVA_SCORE_CLIENT;
const shots = process.env.QUOLVA_SCREENSHOTS ?? 'screenshots';
const browserPath = process.env.QUOLVA_CHROMIUM ?? '/usr/bin/chromium';
const liveBoundMs = 2000;
const desktop = { width: 1280, height: 900 };
const phone = { width: 390, height: 844 };
assert.ok(server && client, 'QUOLVA_SERVER and QUOLVA_SCORE_CLIENT must name the built programs');
mkdirSync(shots, { recursive: true });

const dir = mkdtempSync(join(tmpdir(), 'quolva-web-'));
const child = spawn(server, ['serve', '--listen', '127.0.0.1:0', '--db', `sqlite:${dir}/scores.db`,
                             '--http', '127.0.0.1:0', '--new-ids-per-minute', '0'],
                    { stdio: ['ignore', 'ignore', 'pipe'] });
let log = '';
const ports = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error(`the server did not start:\n${log}`)), 20000);
  child.stderr.on('data', (chunk) => {
    log += chunk;
    const game = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
    const web = /web leaderboard on http:\/\/127\.0\.0\.1:(\d+)\//.exec(log);
    if (game && web) {
      clearTimeout(timer);
      resolve({ game: game[1], web: web[1] });
    }
  });
  child.on('exit', (code) => reject(new Error(`the server exited (${code}):\n${log}`)));
});
const base = `http://127.0.0.1:${ports.web}`;

// Every exchange goes through the game's own client code.
const hello = () => Number(execFileSync(client, [ports.game, 'hello']).toString());
const clear = (id, stage, time) => Number(execFileSync(client, [ports.game, 'clear', id, stage, time]).toString());
const hud = (t) => `${Math.floor(t / 6000) % 10}:${Math.floor(t / 1000) % 6}${Math.floor(t / 100) % 10}.` +
                   `${Math.floor(t / 10) % 10}${t % 10}`;

// What each stage's table must read, kept beside the clears sent.
const best = new Map();  // stage -> Map(player -> time)
const send = (id, stage, time) => {
  const number = clear(id, stage, time);
  if (!best.has(stage)) best.set(stage, new Map());
  const times = best.get(stage);
  if (!times.has(id) || time < times.get(id)) times.set(id, time);
  return number;
};
const table = (stage) => {
  const rows = [...(best.get(stage) ?? new Map())].map(([player, time]) => ({ player, time }))
    .sort((a, b) => a.time - b.time || a.player - b.player);
  rows.forEach((row, i) => {
    row.rank = i > 0 && row.time === rows[i - 1].time ? rows[i - 1].rank : i + 1;
  });
  return rows.map((r) => [String(r.rank), `#${r.player}`, hud(r.time)]);
};

const players = [];
for (let i = 0; i < 14; i++) players.push(hello());
assert.deepEqual(players.slice(0, 3), [1, 2, 3]);
for (let i = 0; i < players.length; i++) {
  send(players[i], 1, 900 + 35 * (i % 5));          // ties on stage 1, more than ten players
  if (i % 2 === 0) send(players[i], 2, 2400 - 60 * i);
  if (i % 3 === 0) send(players[i], 3 + (i % 4), 5000 + 123 * i);
}
send(players[4], 1, 850);  // an improvement that takes the record
send(players[5], 14, 59999);
// Stage 12 fills exactly one page of its table: one more player makes a second.
for (let i = 0; i < 50; i++) send(hello(), 12, 3000 + 7 * i);

const browser = await chromium.launch({ executablePath: browserPath, headless: true });
let failed = false;
try {
  const context = await browser.newContext({ viewport: desktop });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('response', (response) => { if (response.status() >= 400) errors.push(`${response.status()} ${response.url()}`); });

  const rowsOf = (scope) => page.$$eval(`${scope} tbody tr[data-key]`, (trs) =>
    trs.map((tr) => Array.from(tr.children, (cell) => cell.textContent.trim())));

  // The front page: every stage's top ten and its player count.
  await page.goto(`${base}/`);
  assert.equal(await page.getAttribute('html', 'lang'), 'en');
  // The stylesheet and script by the names that carry their hash, so a browser keeps them for good.
  assert.match(await page.getAttribute('link[rel="stylesheet"]', 'href'), /^\/static\/leaderboard\.[0-9a-f]{8}\.css$/);
  assert.match(await page.getAttribute('script[src]', 'src'), /^\/static\/leaderboard\.[0-9a-f]{8}\.js$/);
  assert.equal(await page.locator('section.stage').count(), 14);
  for (let stage = 1; stage <= 14; stage++) {
    const scope = `section[data-stage="${stage}"]`;
    assert.deepEqual(await rowsOf(scope), table(stage).slice(0, 10), `stage ${stage} on /`);
    const count = (best.get(stage) ?? new Map()).size;
    assert.equal(await page.textContent(`${scope} [data-count]`), `${count} player${count === 1 ? '' : 's'}`);
    assert.equal(await page.locator(`${scope} thead th`).count(), 3);
  }
  await page.screenshot({ path: join(shots, 'index-desktop.png'), fullPage: true });

  // A stage page through its link, then a player page through a row's link.
  await page.click('section[data-stage="1"] h2 a');
  await page.waitForURL(`${base}/stages/1`);
  assert.deepEqual(await rowsOf('table'), table(1));
  assert.match(await page.textContent('[data-pager]'), /Page 1 of 1/);
  await page.screenshot({ path: join(shots, 'stage-desktop.png'), fullPage: true });
  await page.click(`a[href="/players/${players[4]}"]`);
  await page.waitForURL(`${base}/players/${players[4]}`);
  const card = await rowsOf('table');
  assert.equal(card.length, 14);
  assert.deepEqual(card[0], ['Stage 1', hud(850), '1', String(best.get(1).size)]);
  assert.deepEqual(card[13], ['Stage 14', '\u2014', '\u2014', '1']);
  await page.screenshot({ path: join(shots, 'player-desktop.png'), fullPage: true });

  // Live: a new record and a stage's first entry appear on an open page without a reload.
  await page.goto(`${base}/`);
  await page.waitForSelector('#live.on');
  const newcomer = hello();
  const sent = Date.now();
  assert.equal(send(newcomer, 1, 700), 1, 'the game is told it holds the record');
  send(newcomer, 13, 4321);
  await page.waitForFunction(
    ([id, time]) => {
      const first = document.querySelector('section[data-stage="1"] tbody tr[data-key]');
      const thirteen = document.querySelector('section[data-stage="13"] tbody tr[data-key]');
      return first?.dataset.key === `${id}:700` && thirteen?.dataset.key === `${id}:${time}`;
    },
    [newcomer, 4321], { timeout: liveBoundMs, polling: 50 });
  const seenAfter = Date.now() - sent;
  assert.ok(seenAfter <= liveBoundMs + 250, `the new record took ${seenAfter} ms to show`);
  assert.deepEqual(await rowsOf('section[data-stage="1"]'), table(1).slice(0, 10));
  assert.equal(await page.locator('section[data-stage="1"] tr.fresh').count(), 1);
  await page.screenshot({ path: join(shots, 'index-live-desktop.png'), fullPage: false });

  // The stage page follows too.
  await page.goto(`${base}/stages/1`);
  await page.waitForSelector('#live.on');
  send(players[7], 1, 650);
  await page.waitForFunction((key) => document.querySelector('tbody tr[data-key]')?.dataset.key === key,
                             `${players[7]}:650`, { timeout: liveBoundMs, polling: 50 });
  assert.deepEqual(await rowsOf('table'), table(1));

  // The live pager counts pages with the rows a page holds, as the page says: a 51st player on a
  // stage of 50 makes a second page without a reload.
  await page.goto(`${base}/stages/12`);
  await page.waitForSelector('#live.on');
  assert.match(await page.textContent('[data-pager]'), /Page 1 of 1/);
  send(hello(), 12, 2000);
  await page.waitForFunction(() => /Page 1 of 2/.test(document.querySelector('[data-pager]').textContent), null,
                             { timeout: liveBoundMs, polling: 50 });
  assert.equal(await page.getAttribute('[data-pager] a[rel="next"]', 'href'), '/stages/12?page=2');

  // Phone width: one column, nothing wider than the screen.
  const small = await browser.newContext({ viewport: phone, isMobile: true, deviceScaleFactor: 2 });
  const mobile = await small.newPage();
  for (const [path, name] of [['/', 'index-phone.png'], ['/stages/1', 'stage-phone.png'],
                              [`/players/${players[4]}`, 'player-phone.png']]) {
    await mobile.goto(`${base}${path}`);
    const overflow = await mobile.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${path} is ${overflow}px wider than a phone`);
    await mobile.screenshot({ path: join(shots, name), fullPage: path !== '/' });
  }
  assert.deepEqual(errors, [], 'the pages ran without script errors');
  console.log(`leaderboard in chromium: ok (new record shown after ${seenAfter} ms; screenshots in ${shots})`);
} catch (error) {
  failed = true;
  console.error(error);
  console.error(log);
} finally {
  await browser.close();
  child.kill('SIGTERM');
  const code = await new Promise((resolve) => child.on('exit', resolve));
  rmSync(dir, { recursive: true, force: true });
  if (code !== 0) {
    console.error(`the server ended with ${code}:\n${log}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
