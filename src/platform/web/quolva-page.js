// quolva-page.js -- the page around the browser's game: the canvas scaled to the window without
// blurring its pixels, the "click to play" hold, the game's message boxes, the end of a run, and
// a recorded run to watch (?watch=STAGE&player=ID): its proof fetched from the page's server.
// Runs before the program's script, which finds its settings in Module.
// Its names stay inside; only Module is the program's.
(() => {
  'use strict';
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
  const play = document.getElementById('play');

  // Whole multiples of 1024 x 768 where the window has room for one, else fitted to it.
  function fitStage() {
    const fit = Math.min(window.innerWidth / 1024, window.innerHeight / 768);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    const width = Math.floor(1024 * scale);
    const height = Math.floor(768 * scale);
    stage.style.width = width + 'px';
    stage.style.height = height + 'px';
    stage.style.left = Math.floor((window.innerWidth - width) / 2) + 'px';
    stage.style.top = Math.floor((window.innerHeight - height) / 2) + 'px';
  }
  window.addEventListener('resize', fitStage);
  fitStage();

  // The right button turns the aim: no menu over the game.
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  function startPlaying() {
    if (Module.quolvaPlayerStarted) return;
    Module.quolvaPlayerStarted = true;
    play.hidden = true;
    canvas.focus();
  }
  play.addEventListener('click', startPlaying);
  play.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      startPlaying();
    }
  });

  // The run the address asks to watch: what the game reads (quolvaWatch, web/host_watch.cpp)
  // while the proof's bytes come. An address that names no stage and player has nothing to
  // watch; it is not played either. A proof is some tens of KiB at most: an answer longer than
  // mostBytes is cut there (the game then calls it too long), and one that has not come within
  // waitMs counts as failed, so a bad answer costs neither the tab's memory nor a wait forever.
  const mostBytes = 65536;
  const waitMs = 20000;

  async function readAtMost(answer) {
    const reader = answer.body.getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      length += value.length;
      if (length > mostBytes) {
        reader.cancel();
        return new Uint8Array(mostBytes + 1);
      }
      chunks.push(value);
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  async function fetchProof(watch, player) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), waitMs);
    try {
      const answer = await fetch('/api/proofs/' + watch.stage + '/' + player,
                                 { cache: 'no-store', signal: abort.signal });
      if (answer.status === 404) return 'missing';
      if (!answer.ok) return 'failed';
      watch.bytes = await readAtMost(answer);
      return 'ready';
    } catch (error) {
      return 'failed';
    } finally {
      clearTimeout(timer);
    }
  }

  function askedWatch() {
    const params = new URLSearchParams(window.location.search);
    const stage = params.get('watch');
    if (stage === null) return null;
    const player = params.get('player') ?? '';
    const watch = { state: 'waiting', bytes: null, stage: Number(stage) };
    if (!/^[0-9]{1,2}$/.test(stage) || watch.stage < 1 || watch.stage > 14 ||
        !/^[0-9]{1,5}$/.test(player) || Number(player) > 65535) {
      watch.state = 'missing';
      return watch;
    }
    fetchProof(watch, Number(player)).then((state) => {
      watch.state = state;
      // Nothing to watch: no click is waited for to say so.
      if (state !== 'ready') startPlaying();
    });
    return watch;
  }
  const watch = askedWatch();
  if (watch) {
    play.querySelector('.card').textContent = 'Click to watch the run';
    if (watch.state !== 'waiting') Promise.resolve().then(startPlaying);
  }

  const watchEnds = ['watched', 'missing', 'failed', 'damaged', 'not-cleared'];

  window.Module = {
    canvas: canvas,
    quolvaPlayerStarted: false,
    quolvaWatch: watch,
    // The watch is over: how, in the game's words, and the way back to the stage's board.
    quolvaShowWatched: (end, text) => {
      play.hidden = true;
      document.getElementById('loading').hidden = true;
      const ended = document.getElementById('ended');
      ended.dataset.watch = watchEnds[end] ?? 'unknown';
      document.getElementById('ended-text').textContent = text;
      const links = ended.querySelectorAll('a');
      links[0].href = (watch.stage >= 1 && watch.stage <= 14) ? '/stages/' + watch.stage : '/';
      links[1].textContent = 'Watch again';
      ended.hidden = false;
    },
    // The first play frame is drawn: the game waits under the "click to play".
    quolvaFirstFrameShown: () => {
      document.getElementById('loading').hidden = true;
      // A watch can be over by then (its proof damaged): nothing is left to click for.
      const ended = !document.getElementById('ended').hidden;
      if (!Module.quolvaPlayerStarted && !ended) play.hidden = false;
    },
    // A message box of the game; the game goes on under it until the player dismisses it.
    quolvaShowMessage: (text, caption) => {
      const card = document.createElement('div');
      card.className = 'card';
      card.setAttribute('role', 'alertdialog');
      if (caption) {
        const title = document.createElement('h2');
        title.textContent = caption;
        card.appendChild(title);
      }
      const body = document.createElement('div');
      body.textContent = text;
      card.appendChild(body);
      const ok = document.createElement('button');
      ok.textContent = 'OK';
      ok.addEventListener('click', () => { card.remove(); canvas.focus(); });
      card.appendChild(ok);
      document.getElementById('messages').appendChild(card);
    },
    // Escape, or a start or frame that failed: a page cannot close its tab.
    quolvaShowEnded: (exitCode) => {
      play.hidden = true;
      if (exitCode !== 0) {
        document.getElementById('ended-text').textContent =
          'The game stopped (code ' + exitCode + ').';
      }
      document.getElementById('ended').hidden = false;
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
