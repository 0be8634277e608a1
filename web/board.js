// The page's client of the score server: the player's id and token and the posts not yet sent
// live in the browser's storage beside the save (/data/board.json). Posts go out in the
// background with fetch, stay queued while the server cannot be reached and are sent when it
// can; the leaderboard view reads fresh rows. Nothing here holds up a frame.
'use strict';

window.VirusBoard = (function () {
  const FILE = '/data/board.json';
  // Paths, board names, fields and timings: the protocol the game and the server speak, made
  // by the build from the same description as theirs (protocol.js).
  const P = self.VIRUS_PROTOCOL;
  const BOARDS = P.boards.map((b) => b.name);
  const FIRST_RETRY_MS = P.first_retry_ms;
  const LAST_RETRY_MS = P.last_retry_ms;
  const TIMEOUT_MS = P.request_timeout_ms;
  const VIEW_TIMEOUT_MS = P.view_timeout_ms;
  const scoresPath = (board) => P.boards_path + board + P.scores_suffix;
  const topPath = (board) => `${P.boards_path}${board}${P.top_suffix}?${P.limit_query}${P.top_rows}`;
  const aroundPath = (board) =>
    `${P.boards_path}${board}?${P.around_query}&${P.limit_query}${P.around_rows}`;

  // Only an http(s) address, without query or fragment; anything else leaves the board off.
  function serverBase(text) {
    if (!text) return '';
    let u;
    try {
      u = new URL(text, location.href);
    } catch (e) {
      return '';
    }
    if (u.protocol !== 'http:' && u.protocol !== 'https:') return '';
    return u.origin + u.pathname.replace(/\/+$/, '');
  }

  function create({ url, fs, flush }) {
    const base = serverBase(url);
    let online = null; // null: no contact yet
    let sending = false;
    let again = false;
    let retryMs = FIRST_RETRY_MS;
    let retryTimer = 0;
    let forgotten = false; // the server answered that it does not know this player

    // Every server has its own player: a token made by one is never sent to another.
    function load() {
      try {
        const s = JSON.parse(new TextDecoder().decode(fs.readFile(FILE)));
        if (s && typeof s === 'object') return { players: s.players || {}, queues: s.queues || {} };
      } catch (e) { /* no file yet, or unreadable: start afresh */ }
      return { players: {}, queues: {} };
    }
    function store(s) {
      try {
        fs.writeFile(FILE, JSON.stringify(s));
        flush();
      } catch (e) {
        console.warn('virus: the board queue was not stored', e.name);
      }
    }
    function queue() {
      return load().queues[base] || {};
    }

    async function call(method, path, body, token) {
      const ctl = new AbortController();
      const timer = setTimeout(() => ctl.abort(), TIMEOUT_MS);
      try {
        const headers = {};
        if (body) headers['Content-Type'] = 'application/json';
        if (token) headers.Authorization = `Bearer ${token}`;
        const res = await fetch(base + path, {
          method, headers, body: body ? JSON.stringify(body) : undefined, signal: ctl.signal,
          credentials: 'omit', cache: 'no-store',
        });
        let json = null;
        try { json = await res.json(); } catch (e) { /* not JSON */ }
        return { status: res.status, json };
      } catch (e) {
        return null; // unreachable, refused or timed out
      } finally {
        clearTimeout(timer);
      }
    }

    // The server answered but cannot serve now (storage down, too many requests).
    const busyAnswer = (r) => r.status >= 500 || r.status === 429;

    async function register(nameId) {
      const r = await call('POST', P.players_path, { [P.field_name_id]: nameId });
      if (!r) return null;
      const j = r.json || {};
      if (r.status !== 201 || typeof j[P.field_player_id] !== 'string' ||
        typeof j[P.field_token] !== 'string' || typeof j[P.field_tag] !== 'string') return null;
      const s = load();
      s.players[base] = {
        player_id: j[P.field_player_id], token: j[P.field_token], tag: j[P.field_tag],
      };
      store(s);
      return s.players[base];
    }

    // One pass over the queue; false when the server could not take it.
    async function round() {
      const q = queue();
      const boards = Object.keys(q).filter((b) => BOARDS.includes(b));
      if (!boards.length) return true;
      let who = load().players[base];
      let fresh = false;
      if (!who) {
        who = await register(q[boards[0]].name_id);
        if (!who) return false;
        fresh = true;
      }
      for (const board of boards) {
        const item = q[board];
        const r = await call('POST', scoresPath(board), {
          [P.field_player_id]: who.player_id,
          [P.field_score]: item.score,
          [P.field_name_id]: item.name_id,
        }, who.token);
        if (!r || busyAnswer(r)) return false;
        online = true;
        if (r.status === 401 || r.status === 403) {
          // The server no longer knows this player (its store was replaced). Never a new
          // identity behind the player's back: the posts wait, and the view asks them.
          if (fresh) return false;
          forgotten = true;
          return true;
        }
        // Taken, or refused for good (a score the server will never accept): either way done,
        // unless a newer total came in meanwhile.
        const s = load();
        const now = (s.queues[base] || {})[board];
        if (now && now.score === item.score && now.name_id === item.name_id) {
          delete s.queues[base][board];
          store(s);
        }
      }
      return true;
    }

    async function send() {
      if (!base || forgotten) return;
      if (sending) {
        again = true;
        return;
      }
      sending = true;
      clearTimeout(retryTimer);
      try {
        let ok = true;
        do {
          again = false;
          ok = await round();
        } while (ok && again);
        if (ok) {
          retryMs = FIRST_RETRY_MS;
        } else {
          online = false;
          retryTimer = setTimeout(send, retryMs);
          retryMs = Math.min(LAST_RETRY_MS, retryMs * 2);
        }
      } finally {
        sending = false;
      }
    }

    async function check() {
      const r = await call('GET', '/healthz');
      online = !!r && r.status === 200;
    }

    if (base) {
      window.addEventListener('online', () => send());
      // What an earlier visit left in the queue goes now; else a first contact says whether the
      // server is there.
      if (Object.keys(queue()).length) send();
      else check();
    }

    return {
      enabled: !!base,
      online: () => online === true && !forgotten,
      // The server no longer knows the player: nothing is sent until they choose.
      forgotten: () => forgotten,
      // A new identity on that server; the old one is kept aside, and the waiting posts go.
      registerAgain() {
        if (!forgotten) return;
        const s = load();
        s.forgotten = s.forgotten || {};
        s.forgotten[base] = s.players[base];
        delete s.players[base];
        store(s);
        forgotten = false;
        send();
      },
      queued: () => Object.keys(queue()).length,
      tag: () => (load().players[base] || {}).tag || '',
      // The player's total for a board (the server keeps the best).
      post(board, score, nameId) {
        if (!base || !BOARDS.includes(board)) return;
        const s = load();
        s.queues[base] = s.queues[base] || {};
        s.queues[base][board] = { score: Math.max(0, Math.round(score)), name_id: nameId };
        store(s);
        send();
      },
      // Fresh rows of every board, the top ten and the rows around the player; null offline.
      async view() {
        if (!base) return null;
        const who = load().players[base];
        const timed = (p) => Promise.race([p, new Promise((r) => setTimeout(() => r(null), VIEW_TIMEOUT_MS))]);
        const boards = await timed(Promise.all(BOARDS.map(async (board) => {
          const top = await call('GET', topPath(board));
          if (!top || top.status !== 200 || !top.json) return null;
          let around = [];
          if (who) {
            const r = await call('GET', aroundPath(board), null, who.token);
            if (!r || busyAnswer(r)) return null;
            if (r.status === 401) forgotten = true;
            // A player the server does not know (yet) has no rows of their own.
            if (r.status === 200 && r.json) around = r.json[P.field_rows] || [];
          }
          return { board, top: top.json[P.field_rows] || [], around };
        })));
        online = !!boards && boards.every((b) => b);
        return online && !forgotten ? { tag: who ? who.tag : '', boards } : null;
      },
      // Sends what waits now (the tests use it not to sit out a back-off).
      retry: () => send(),
    };
  }

  return { create, serverBase };
})();
