// quolva-page.js -- the page around the browser's game: the canvas scaled to the window without
// blurring its pixels, the "click to play" hold, the game's message boxes, the end of a run. Runs
// before the program's script, which finds its settings in Module.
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

  window.Module = {
    canvas: canvas,
    quolvaPlayerStarted: false,
    // The first play frame is drawn: the game waits under the "click to play".
    quolvaFirstFrameShown: () => {
      document.getElementById('loading').hidden = true;
      if (!Module.quolvaPlayerStarted) play.hidden = false;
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
