// The leaderboard view: it opens at once; the shared boards fill it in when the score server
// answers, or the boards kept on this device do when it is away. The frame waits on the view
// as on any dialog, but the page keeps drawing it (its loading sign moves).
import { button, closeOverlay, el, overlay } from './dialogs.js';

let board = null; // the shared boards' client (board.js), when a server is named
let names = [];

export function setBoard(client, virusNames) {
  board = client;
  names = virusNames;
}

function showLocal(panel, content, data, offline) {
  panel.dataset.shows = 'local';
  content.appendChild(el('h1', '', 'Leaderboards'));
  if (offline) content.appendChild(el('p', 'soft', 'Offline: scores on this machine'));
  content.appendChild(el('p', 'soft', data.player ? 'Player: ' + data.player : 'Not logged in'));
  for (const b of data.boards) {
    content.appendChild(el('h2', '', b.title));
    if (!b.rows.length) content.appendChild(el('p', 'soft indent', 'No scores yet'));
    b.rows.slice(0, 6).forEach((row, i) => {
      const line = el('div', 'score');
      line.append(el('span', 'soft', `${i + 1}.`), el('b', '', row.value), el('span', 'soft', row.date));
      content.appendChild(line);
    });
  }
}

// The shared boards while the server answers, else the ones kept on this device; the
// panel says which it shows.
export function leaderboard(json) {
  const data = JSON.parse(json);
  const shared = !!(board && board.enabled);
  return new Promise((resolve) => {
    const back = overlay();
    const panel = el('div', 'panel boards');
    panel.dataset.dialog = 'leaderboard';
    const content = el('div', 'content');
    const foot = el('p', 'soft centre', 'Press anywhere to close');
    panel.append(content, foot);
    back.appendChild(panel);
    let open = true;
    back.addEventListener('click', () => {
      open = false;
      closeOverlay(back);
      resolve(0);
    });
    if (!shared) {
      showLocal(panel, content, data, false);
      return;
    }
    panel.dataset.shows = 'loading';
    content.append(el('h1', '', 'Shared leaderboard'), el('div', 'spinner'),
      el('p', 'soft centre', 'Asking the score server\u2026'));
    board.view().catch(() => null).then((rows) => {
      if (!open) return;
      content.replaceChildren();
      if (board.forgotten()) {
        // Told in plain words; a new identity only when the player asks for one.
        panel.dataset.shows = 'forgotten';
        const again = button('Register again', false, () => {
          board.registerAgain();
          open = false;
          closeOverlay(back);
          resolve(0);
        });
        const offline = button('Play offline', true, () => {
          content.replaceChildren();
          showLocal(panel, content, data, true);
        });
        const row = el('div', 'row');
        row.append(offline, again);
        content.append(el('h1', '', 'Shared leaderboard'),
          el('p', '', 'This server no longer knows you.'),
          el('p', 'soft', 'Register again as a new player? Your scores on this device are kept either way.'),
          row);
        return;
      }
      if (rows) {
        panel.dataset.shows = 'shared';
        content.appendChild(el('h1', '', 'Shared leaderboard'));
        showShared(content, rows, data.boards.map((b) => b.title));
      } else {
        showLocal(panel, content, data, true);
      }
    });
  });
}

// Each board: its top ten, then (when the player is not among them) the player's row with
// its neighbours. A player shows as the virus name and the server's tag.
function showShared(panel, shared, titles) {
  const scroll = el('div', 'scroll');
  shared.boards.forEach((b, i) => {
    scroll.appendChild(el('h2', '', titles[i] || b.board));
    if (!b.top.length) scroll.appendChild(el('p', 'soft indent', 'No scores yet'));
    const row = (r) => {
      const line = el('div', r.me ? 'score me' : 'score');
      const name = `${names[r.name_id - 1] || ''} ${r.tag}`.trim();
      line.append(el('span', 'soft', `${r.rank}.`), el('span', '', name), el('b', '', String(r.score)));
      scroll.appendChild(line);
    };
    // A server that does not mark the player in its top rows: the row of the same rank and
    // tag as the player's own is theirs.
    const mine = b.around.find((r) => r.me);
    const top = b.top.map((r) => (mine && r.rank === mine.rank && r.tag === mine.tag ? { ...r, me: true } : r));
    top.forEach(row);
    if (!top.some((r) => r.me)) {
      // The rows around the player that the top ten has not shown already.
      const last = top.length ? top[top.length - 1].rank : 0;
      const rest = b.around.filter((r) => r.rank > last);
      if (rest.length && rest[0].rank > last + 1) scroll.appendChild(el('p', 'soft indent', '\u2026'));
      rest.forEach(row);
    }
  });
  panel.appendChild(scroll);
}

