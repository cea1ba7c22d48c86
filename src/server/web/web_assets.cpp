// web_assets.cpp -- the leaderboard's stylesheet and script, built into the server.
#include "server/web/web_assets.h"

namespace {

constexpr std::string_view kStylesheet = R"css(:root {
  --ink: #1d2230; --muted: #5d6577; --line: #dde2ec; --card: #ffffff; --ground: #f1f4f9;
  --accent: #2f5bd3; --gold: #f4c542; --silver: #c3cad6; --bronze: #d99a62; --fresh: #fff3b0;
  color-scheme: light;
}
* { box-sizing: border-box; }
body {
  margin: 0; background: var(--ground); color: var(--ink);
  font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif;
}
a { color: var(--accent); text-decoration: none; }
a:hover, a:focus-visible { text-decoration: underline; }
.bar {
  display: flex; align-items: baseline; gap: .75rem; padding: .8rem 1rem;
  background: linear-gradient(90deg, #1f2f66, #2f5bd3); color: #fff;
}
.bar .brand { color: #fff; font-weight: 700; font-size: 1.15rem; letter-spacing: .02em; }
.bar .tag { opacity: .8; }
.bar .live { margin-left: auto; font-size: .8rem; opacity: .9; }
.bar .live::before {
  content: ""; display: inline-block; width: .55rem; height: .55rem; margin-right: .35rem;
  border-radius: 50%; background: #9aa3b5;
}
.bar .live.on::before { background: #46d37e; }
main { max-width: 80rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.5rem; margin: .4rem 0 1rem; }
h2 { font-size: 1.05rem; margin: 0 0 .5rem; display: flex; align-items: baseline; gap: .5rem; }
h2 .count { margin-left: auto; font-size: .8rem; font-weight: 400; color: var(--muted); }
.meta { color: var(--muted); margin: -.6rem 0 1rem; }
.stages { display: grid; gap: 1rem; grid-template-columns: repeat(auto-fill, minmax(16rem, 1fr)); }
.stage, table.full {
  background: var(--card); border: 1px solid var(--line); border-radius: .6rem;
  box-shadow: 0 1px 2px rgba(20, 30, 60, .06);
}
.stage { padding: .8rem .9rem; }
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
table.full { overflow: hidden; border-collapse: separate; border-spacing: 0; max-width: 40rem; }
th, td { text-align: left; padding: .3rem .45rem; }
thead th {
  font-size: .75rem; text-transform: uppercase; letter-spacing: .05em; color: var(--muted);
  border-bottom: 1px solid var(--line);
}
table.full th, table.full td { padding: .5rem .8rem; }
tbody tr:nth-child(even) { background: #f7f9fc; }
td.rank, th.rank { width: 3.5rem; text-align: right; }
td.rank { font-weight: 600; }
td.time, th.time { text-align: right; }
td.time { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
td.of, th.of { text-align: right; color: var(--muted); }
td.none { color: var(--muted); font-family: inherit; font-weight: 400; }
tbody th { font-weight: 500; }
tr.top1 td.rank { color: #8a6500; }
tr.top1 td:first-child, tr.top1 th:first-child { box-shadow: inset 4px 0 0 var(--gold); }
tr.top2 td:first-child, tr.top2 th:first-child { box-shadow: inset 4px 0 0 var(--silver); }
tr.top3 td:first-child, tr.top3 th:first-child { box-shadow: inset 4px 0 0 var(--bronze); }
tr.empty td { color: var(--muted); font-style: italic; text-align: center; padding: .8rem; }
tr.fresh { animation: fresh 3s ease-out; }
@keyframes fresh { from { background: var(--fresh); } to { background: transparent; } }
.stages-nav { display: flex; flex-wrap: wrap; gap: .3rem; margin-bottom: 1rem; }
.stages-nav a {
  min-width: 2.3rem; text-align: center; padding: .3rem .5rem; border-radius: .4rem;
  background: var(--card); border: 1px solid var(--line);
}
.stages-nav a[aria-current] { background: var(--accent); color: #fff; border-color: var(--accent); }
.pager { display: flex; gap: 1rem; align-items: center; margin: 1rem 0; max-width: 40rem; }
.pager .where { color: var(--muted); margin: 0 auto; }
.pager .off { color: #aab1c0; }
footer { max-width: 80rem; margin: 1rem auto 2rem; padding: 0 1rem; color: var(--muted); font-size: .85rem; }
.sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
@media (max-width: 30rem) {
  main { padding: .7rem; }
  .bar .tag { display: none; }
  table.full th, table.full td { padding: .45rem .5rem; }
}
)css";

// Short polling of the page's own API document: one small GET a second, no connection held open
// between polls, and the tables it rebuilds are made of text nodes only.
constexpr std::string_view kScript = R"js('use strict';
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

  const entryRows = (entries) => entries.map((e) => {
    const tr = cell('tr');
    tr.append(cell('td', String(e.rank), 'rank'));
    const who = cell('td', null);
    who.append(link('/players/' + e.player, '#' + e.player));
    tr.append(who, cell('td', e.time_text, 'time'));
    return { node: tr, key: e.player + ':' + e.time, rank: e.rank };
  });

  const pager = (nav, stage, pageNumber, count) => {
    const pages = Math.max(1, Math.ceil(count / 50));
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
        fill(section.querySelector('tbody[data-rows]'), entryRows(stage.top), 'No clears yet');
      }
    },
    stage(doc) {
      document.querySelector('[data-count]').textContent = players(doc.players);
      fill(document.querySelector('tbody[data-rows]'), entryRows(doc.entries), 'No clears yet');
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
)js";

// A ball in flight over a goal line: the tab's icon.
constexpr std::string_view kIcon = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<rect width="32" height="32" rx="7" fill="#2f5bd3"/>
<path d="M5 25 Q12 6 21 14" fill="none" stroke="#b9c9f5" stroke-width="2" stroke-dasharray="3 3"/>
<circle cx="22" cy="15" r="6" fill="#f4c542"/><rect x="4" y="25" width="24" height="3" rx="1.5" fill="#fff"/>
</svg>
)svg";

constexpr WebAsset kAssets[] = {
    {"/static/icon.svg", "image/svg+xml", kIcon},
    {"/static/leaderboard.css", "text/css; charset=utf-8", kStylesheet},
    {"/static/leaderboard.js", "text/javascript; charset=utf-8", kScript},
};

}  // namespace

const WebAsset* FindWebAsset(std::string_view path) {
  for (const WebAsset& asset : kAssets) {
    if (asset.path == path) {
      return &asset;
    }
  }
  return nullptr;
}
