// leaderboard.js -- keeps an open leaderboard page live: short polling of the page's own API
// document, one small GET a second, no connection held open between polls; the tables it rebuilds
// are made of text nodes only. Everything it needs to know comes from the page's data- attributes.
'use strict';
(() => {
  const body = document.body;
  const live = body.dataset.live;
  if (!live) return;
  const kind = body.dataset.page;
  const mark = document.getElementById('live');
  const pollMs = 1000;
  let last = '';

  const cell = (tag, text, className) => {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== null) node.textContent = text;
    return node;
  };
  const players = (n) => n + (n === 1 ? ' player' : ' players');
  const link = (href, text) => {
    const a = cell('a', text);
    a.href = href;
    return a;
  };

  // Rebuilds a table body; rows that were not there before flash once.
  const fill = (tbody, rows, empty) => {
    const before = new Set(Array.from(tbody.querySelectorAll('tr[data-key]'), (tr) => tr.dataset.key));
    const first = before.size === 0 && tbody.querySelector('tr.empty') === null;
    const fragment = document.createDocumentFragment();
    if (rows.length === 0 && empty) {
      const tr = cell('tr', null, 'empty');
      const td = cell('td', empty);
      td.colSpan = 3;
      tr.append(td);
      fragment.append(tr);
    }
    for (const row of rows) {
      const tr = row.node;
      tr.dataset.key = row.key;
      if (row.rank !== null && row.rank <= 3) tr.classList.add('top' + row.rank);
      if (!first && !before.has(row.key)) tr.classList.add('fresh');
      fragment.append(tr);
    }
    tbody.replaceChildren(fragment);
  };

  // A proven time is marked, with a link that plays its proof in the browser's game.
  const entryRows = (stage, entries) => entries.map((e) => {
    const tr = cell('tr');
    tr.append(cell('td', String(e.rank), 'rank'));
    const who = cell('td', null);
    who.append(link('/players/' + e.player, '#' + e.player));
    const time = cell('td', e.time_text, 'time');
    if (e.proven === true) {
      const proven = cell('span', 'proven', 'proven');
      proven.title = 'proven: the server replayed this clear';
      const watch = link('/play/?watch=' + stage + '&player=' + e.player, 'watch');
      watch.className = 'watch';
      time.append(' ', proven, ' ', watch);
    }
    tr.append(who, time);
    return { node: tr, key: e.player + ':' + e.time, rank: e.rank };
  });

  const pager = (nav, stage, pageNumber, count) => {
    // The rows a page holds is the server's to say; a page that does not say keeps the pager it came with.
    const rows = Number(nav.dataset.pageRows);
    if (!(rows > 0)) return;
    const pages = Math.max(1, Math.ceil(count / rows));
    const side = (rel, target, text) => {
      if (target < 1 || target > pages) return cell('span', text, 'off');
      const a = link('/stages/' + stage + '?page=' + target, text);
      a.rel = rel;
      return a;
    };
    nav.replaceChildren(side('prev', pageNumber - 1, 'Previous'),
                        cell('span', 'Page ' + pageNumber + ' of ' + pages, 'where'),
                        side('next', pageNumber + 1, 'Next'));
  };

  const show = {
    index(doc) {
      for (const stage of doc.stages) {
        const section = document.querySelector('section[data-stage="' + stage.stage + '"]');
        if (!section) continue;
        section.querySelector('[data-count]').textContent = players(stage.players);
        fill(section.querySelector('tbody[data-rows]'), entryRows(stage.stage, stage.top), 'No clears yet');
      }
    },
    stage(doc) {
      document.querySelector('[data-count]').textContent = players(doc.players);
      fill(document.querySelector('tbody[data-rows]'), entryRows(doc.stage, doc.entries), 'No clears yet');
      const nav = document.querySelector('[data-pager]');
      if (nav) pager(nav, doc.stage, Number(nav.dataset.pageNumber), doc.players);
    },
    player(doc) {
      fill(document.querySelector('tbody[data-rows]'), doc.stages.map((s) => {
        const tr = cell('tr');
        const name = cell('th', null);
        name.scope = 'row';
        name.append(link('/stages/' + s.stage, 'Stage ' + s.stage));
        const none = s.time === null;
        tr.append(name, cell('td', none ? '\u2014' : s.time_text, none ? 'time none' : 'time'),
                  cell('td', none ? '\u2014' : String(s.rank), none ? 'rank none' : 'rank'),
                  cell('td', String(s.players), 'of'));
        return { node: tr, key: s.stage + ':' + (none ? '' : s.time), rank: s.rank };
      }), null);
    },
  };

  const poll = async () => {
    try {
      const reply = await fetch(live, { cache: 'no-store', headers: { Accept: 'application/json' } });
      if (!reply.ok) throw new Error(String(reply.status));
      const text = await reply.text();
      if (text !== last) {
        if (show[kind]) show[kind](JSON.parse(text));
        last = text;
      }
      mark.classList.add('on');
    } catch (error) {
      mark.classList.remove('on');
    }
    setTimeout(poll, pollMs);
  };
  poll();
})();
