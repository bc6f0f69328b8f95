// The page's side of the web backend (platform/web/webplatform.cpp calls TW.*).
//
// Keys come from one focusable element with role="application", so a screen reader
// hands them to the game; every spoken text goes into a live region that the player's
// own screen reader reads, or to the browser's voice when the player chooses it. Sounds
// and music play through WebAudio, fetched when first needed and kept. The player's
// folder lives in the browser's storage (IndexedDB) and is written back after every
// change. Nothing here decides anything about the game.

var TW = (function () {
  'use strict';
  const EV = {Key: 0, Text: 1, Tick: 2, Holder: 3, Reconnect: 4, Click: 5, Paint: 6, Resize: 7, NetData: 8, NetClose: 9, Quit: 13};
  const enc = new TextEncoder();
  const queue = [];
  let wake = null;
  const timers = [0, 0]; // the pause (hold) and the reconnection's wait
  let pending = new Uint8Array(0);
  const params = new URLSearchParams(location.search);
  // What the page measures of itself: for each key, the time to its first spoken text
  // and to its first sound's start (from the key event's own time stamp), and when the
  // first text was spoken.
  const stats = {speech: [], sounds: [], keyat: 0, spokenfor: true, soundedfor: true, firstspeech: 0};

  function el(id) { return document.getElementById(id); }

  function push(kind, code, mask, x, y, bytes) {
    queue.push([kind, code | 0, mask | 0, x | 0, y | 0, bytes || null]);
    if (wake) { const w = wake; wake = null; w(); }
  }

  // ---------------------------------------------------------------- keys

  const bycode = {
    Backspace: 8, Tab: 9, Enter: 13, NumpadEnter: 13, ShiftLeft: 16, ShiftRight: 16,
    ControlLeft: 17, ControlRight: 17, AltLeft: 18, AltRight: 18, Pause: 19, CapsLock: 20,
    Escape: 27, Space: 32, PageUp: 33, PageDown: 34, End: 35, Home: 36, ArrowLeft: 37,
    ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, PrintScreen: 44, Insert: 45, Delete: 46,
    MetaLeft: 91, MetaRight: 92, OSLeft: 91, OSRight: 92, ContextMenu: 93,
    NumpadMultiply: 106, NumpadAdd: 107, NumpadSubtract: 109, NumpadDivide: 191,
    NumpadComma: 188, NumLock: 144, ScrollLock: 145, Semicolon: 186, Equal: 187,
    Comma: 188, Minus: 189, Period: 190, Slash: 191, Backquote: 192, BracketLeft: 219,
    Backslash: 220, BracketRight: 221, Quote: 222, IntlBackslash: 226
  };
  // The keypad without Num Lock moves like the arrows and the block above them.
  const padmoves = {Numpad0: 45, Numpad1: 35, Numpad2: 40, Numpad3: 34, Numpad4: 37, Numpad5: 12,
    Numpad6: 39, Numpad7: 36, Numpad8: 38, Numpad9: 33, NumpadDecimal: 46};

  // The same codes as the window: letters by the letter the layout types, the rest by
  // the key's place.
  function keycode(e) {
    if (e.key && e.key.length === 1 && /[a-z]/i.test(e.key) && /^Key/.test(e.code)) return e.key.toUpperCase().charCodeAt(0);
    let m = /^Key([A-Z])$/.exec(e.code);
    if (m) return m[1].charCodeAt(0);
    m = /^Digit([0-9])$/.exec(e.code);
    if (m) return m[1].charCodeAt(0);
    m = /^F([0-9]+)$/.exec(e.code);
    if (m && +m[1] >= 1 && +m[1] <= 12) return 111 + +m[1];
    if (e.code in padmoves) {
      if (/^[0-9]$/.test(e.key)) return e.key.charCodeAt(0);
      if (e.code === 'NumpadDecimal' && e.key !== 'Delete') return 190;
      return padmoves[e.code];
    }
    return bycode[e.code] || 0;
  }

  // Keys the browser keeps: its own tab, window and reload shortcuts.
  function browserkey(e) {
    return e.ctrlKey && !e.altKey && /^Key[LNRTW]$|^Tab$|^PageUp$|^PageDown$/.test(e.code);
  }

  function onkey(e) {
    if (browserkey(e)) return;
    const code = keycode(e);
    if (!code) return;
    e.preventDefault();
    audiostart();
    stats.keyat = e.timeStamp || performance.now();
    stats.spokenfor = stats.soundedfor = false;
    const mask = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
    push(EV.Key, code, mask);
    const altgr = e.getModifierState && e.getModifierState('AltGraph');
    if (e.key && [...e.key].length === 1 && ((!e.ctrlKey && !e.altKey) || altgr)) push(EV.Text, 0, 0, 0, 0, enc.encode(e.key));
  }

  // ---------------------------------------------------------------- speech

  let ownvoice = false, rate = 1, voicegain = 1, flip = false;

  function setownvoice(on) {
    ownvoice = !!on;
    try { localStorage.setItem('tw-voice', ownvoice ? 'browser' : 'reader'); } catch (e) {}
    const box = el('tw-voice');
    if (box) box.checked = ownvoice;
    // With the browser's voice the region stays empty, so the screen reader (if any)
    // does not say everything twice.
    if (ownvoice) say('');
  }

  function say(text) {
    const region = el('tw-speech');
    if (!region) return;
    // A new node in an assertive region cuts off what the screen reader was saying;
    // the text alternates a trailing no-break space so saying the same text again is
    // still a change.
    flip = !flip;
    region.textContent = text ? text + (flip ? '\u00a0' : '') : '';
  }

  function speak(text, how) {
    const now = performance.now();
    if (text && !stats.firstspeech) stats.firstspeech = now;
    if (text && !stats.spokenfor) { stats.speech.push(now - stats.keyat); stats.spokenfor = true; }
    if (ownvoice && window.speechSynthesis) {
      speechSynthesis.cancel();
      if (text) {
        const u = new SpeechSynthesisUtterance(text);
        if (how !== 2) u.rate = rate;
        u.volume = voicegain;
        speechSynthesis.speak(u);
      }
      return;
    }
    say(text);
  }

  // ---------------------------------------------------------------- sound

  let ctx = null, effects = null, effectsgain = 1;
  const manifest = new Set();
  const buffers = new Map();
  const slots = [];
  const music = [];

  function db(hundredths) { return hundredths >= 0 ? 1 : hundredths <= -10000 ? 0 : Math.pow(10, hundredths / 2000); }

  // Browsers let a page make sound only after the player has pressed something; the
  // first key opens the sound, and music asked for before it starts then.
  function audiostart() {
    const C = window.AudioContext || window.webkitAudioContext;
    if (!C) return;
    if (!ctx) {
      ctx = new C({latencyHint: 'interactive'});
      effects = ctx.createGain();
      effects.gain.value = effectsgain;
      effects.connect(ctx.destination);
      // After the game has answered this key: the key that skips the title stops its
      // music, which then need not be fetched at all.
      setTimeout(() => { for (let i = 0; i < 2; ++i) if (music[i] && music[i].wanted && !music[i].source) startmusic(i); }, 0);
    }
    if (ctx.state === 'suspended') ctx.resume();
  }

  function relative(path) {
    const p = path.replace(/\\/g, '/');
    return p.startsWith('/game/') ? p.slice(6) : null;
  }

  function known(path) {
    const r = relative(path);
    return r !== null && manifest.has(r.toLowerCase()) ? r : null;
  }

  function buffer(rel) {
    if (!buffers.has(rel)) {
      const b = fetch('data/' + rel.split('/').map(encodeURIComponent).join('/'))
        .then(r => { if (!r.ok) throw new Error(r.status); return r.arrayBuffer(); })
        .then(a => new Promise((ok, no) => ctx.decodeAudioData(a, ok, no)))
        .catch(err => { buffers.delete(rel); TW.logged('sound ' + rel + ' could not be played: ' + err); return null; });
      buffers.set(rel, b);
    }
    return buffers.get(rel);
  }

  function slot(i) {
    if (!slots[i]) slots[i] = {rel: null, db: 0, pan: 0, source: null, token: 0, gain: null, left: null, right: null};
    const s = slots[i];
    if (ctx && !s.gain) {
      // Pan as the window's mixer does it: the far side turned down, the near one not.
      const split = ctx.createChannelSplitter(2), merge = ctx.createChannelMerger(2);
      s.left = ctx.createGain();
      s.right = ctx.createGain();
      s.gain = ctx.createGain();
      split.connect(s.left, 0);
      split.connect(s.right, 1);
      s.left.connect(merge, 0, 0);
      s.right.connect(merge, 0, 1);
      merge.connect(s.gain);
      s.gain.connect(effects);
      s.input = split;
      applyslot(s);
    }
    return s;
  }

  function applyslot(s) {
    if (!s.gain) return;
    s.gain.gain.value = db(s.db);
    s.left.gain.value = s.pan > 0 ? db(-s.pan) : 1;
    s.right.gain.value = s.pan < 0 ? db(s.pan) : 1;
  }

  function stopslot(s) {
    s.token++;
    if (s.source) { try { s.source.stop(); } catch (e) {} s.source = null; }
  }

  function playslot(i, loop) {
    audiostart();
    if (!ctx) return;
    const s = slot(i);
    stopslot(s);
    if (!s.rel) return;
    const token = s.token, forkey = !stats.soundedfor;
    stats.soundedfor = true;
    buffer(s.rel).then(b => {
      if (!b || s.token !== token) return;
      const src = ctx.createBufferSource();
      src.buffer = b;
      src.loop = !!loop;
      src.connect(s.input);
      src.start();
      s.source = src;
      // The start of the sound at the speaker: the call, plus what the browser reports of
      // its own output path.
      if (forkey) stats.sounds.push(performance.now() - stats.keyat + ((ctx.baseLatency || 0) + (ctx.outputLatency || 0)) * 1000);
      src.onended = () => { if (s.source === src) s.source = null; };
    });
  }

  function musicstate(c) {
    if (!music[c]) music[c] = {rel: null, buf: null, db: 0, gain: null, source: null, wanted: false, offset: 0, started: 0, token: 0};
    return music[c];
  }

  function startmusic(c) {
    const m = musicstate(c);
    if (!ctx || !m.rel) return;
    if (!m.gain) { m.gain = ctx.createGain(); m.gain.connect(ctx.destination); }
    m.gain.gain.value = db(m.db);
    const token = ++m.token;
    buffer(m.rel).then(b => {
      if (!b || m.token !== token || !m.wanted) return;
      m.buf = b;
      if (m.offset >= b.duration) m.offset = 0;
      const src = ctx.createBufferSource();
      src.buffer = b;
      src.connect(m.gain);
      src.start(0, m.offset);
      m.started = ctx.currentTime - m.offset;
      m.source = src;
      src.onended = () => { if (m.source === src) { m.source = null; m.offset = b.duration; m.wanted = false; } };
    });
  }

  function stopmusic(m) {
    m.token++;
    if (m.source) { try { m.source.onended = null; m.source.stop(); } catch (e) {} m.source = null; }
  }

  // ---------------------------------------------------------------- storage

  let dirty = false, syncing = false;

  function sync() {
    if (syncing) { dirty = true; return; }
    dirty = false;
    syncing = true;
    FS.syncfs(false, err => {
      syncing = false;
      if (err) console.warn('tidewrack: the saved files could not be written to the browser storage', err);
      if (dirty) sync();
    });
  }

  function touched(path) {
    if (typeof path === 'string' && path.startsWith('/user/') && !dirty) { dirty = true; setTimeout(sync, 0); }
  }

  function folderfiles() {
    const out = [];
    for (const name of FS.readdir('/user')) {
      if (name === '.' || name === '..' || name.startsWith('.')) continue;
      if (FS.isFile(FS.stat('/user/' + name).mode)) out.push(name);
    }
    return out.sort();
  }

  function exportfile(name) {
    const data = FS.readFile('/user/' + name);
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([data], {type: 'application/octet-stream'}));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  function importfile(file, done) {
    const name = file.name.replace(/[\/\\]/g, '_');
    if (!name || name.startsWith('.') || file.size > 16 * 1024 * 1024) { done('That file cannot be a saved game.'); return; }
    file.arrayBuffer().then(b => {
      FS.writeFile('/user/' + name, new Uint8Array(b));
      touched('/user/' + name);
      done('Imported ' + name + '. Load it from the game menu by that name.');
    }, () => done('The file could not be read.'));
  }

  // ---------------------------------------------------------------- network

  let ws = null, opened = false, outbox = [];

  // ---------------------------------------------------------------- drawing

  const pictures = {};
  function picture(name) {
    if (!(name in pictures)) {
      pictures[name] = null;
      if (!manifest.has(('pictures/' + name).toLowerCase())) return null;
      const img = new Image();
      img.onload = () => { pictures[name] = img; push(EV.Paint); };
      img.src = 'data/pictures/' + name;
    }
    return pictures[name];
  }

  function colour(rgb) { return '#' + (rgb & 0xffffff).toString(16).padStart(6, '0'); }
  function font(points, bold) { return (bold ? 'bold ' : '') + Math.round(points * 4 / 3) + 'px sans-serif'; }
  function g() { return el('tw-canvas').getContext('2d'); }

  const draw = {
    width() { return el('tw-canvas').width; },
    height() { return el('tw-canvas').height; },
    resize(w, h) { const c = el('tw-canvas'); c.width = Math.max(800, w); c.height = Math.max(600, h); },
    clear() {
      const c = g(), bg = picture('background.png');
      c.fillStyle = '#060606';
      c.fillRect(0, 0, draw.width(), draw.height());
      if (bg) c.drawImage(bg, 0, 0, draw.width(), draw.height());
    },
    rect(fill, x, y, w, h, rgb) {
      const c = g();
      if (fill) { c.fillStyle = colour(rgb); c.fillRect(x, y, w, h); }
      else { c.strokeStyle = colour(rgb); c.lineWidth = 1; c.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1); }
    },
    text(x, y, t, rgb, points, bold) {
      const c = g();
      c.font = font(points, bold);
      c.textBaseline = 'top';
      c.fillStyle = colour(rgb);
      c.fillText(t, x, y);
    },
    measure(t, points, bold) { const c = g(); c.font = font(points, bold); return Math.ceil(c.measureText(t).width); },
    hassheet() { return manifest.has('pictures/tiles.png') ? 1 : 0; },
    cell(col, row, x, y, w, h) {
      const s = picture('tiles.png');
      if (s) g().drawImage(s, col * 72, row * 72, 72, 72, x, y, w, h);
    }
  };

  // ---------------------------------------------------------------- the page

  function overlay(kind, a, b, c, line) {
    const box = el('tw-overlay');
    if (!box) return;
    if (kind < 0) { if (box.dataset.kind === String(-kind)) { box.hidden = true; box.textContent = ''; } return; }
    box.dataset.kind = String(kind);
    box.hidden = false;
    box.textContent = '';
    const add = (tag, text) => { const n = document.createElement(tag); n.textContent = text; box.appendChild(n); return n; };
    if (kind === 1) add('p', a);
    else if (kind === 2) { add('h2', b); add('p', a); add('p', c).className = 'typed'; }
    else if (kind === 3) {
      const lines = a.split(/\r?\n/).filter(s => s.trim() !== '');
      lines.forEach((s, i) => { const p = add('p', s); if (i === line) p.className = 'current'; });
    }
  }

  function resized() {
    const c = el('tw-canvas');
    const w = Math.max(800, Math.floor(c.clientWidth || window.innerWidth));
    const h = Math.max(600, Math.floor(c.clientHeight || window.innerHeight));
    if (w !== c.width || h !== c.height) push(EV.Resize, 0, 0, w, h);
  }

  function wirepage() {
    const game = el('tw-game');
    game.addEventListener('keydown', onkey);
    game.addEventListener('mousedown', e => {
      game.focus();
      const r = el('tw-canvas').getBoundingClientRect();
      push(EV.Click, 0, 0, e.clientX - r.left, e.clientY - r.top);
    });
    window.addEventListener('resize', resized);
    // A page closed or hidden right after a save still starts writing it back.
    const flush = () => { if (dirty && !syncing) sync(); };
    window.addEventListener('pagehide', flush);
    document.addEventListener('visibilitychange', flush);
    setInterval(() => push(EV.Tick), 1000);
    const box = el('tw-voice');
    if (box) box.addEventListener('change', () => setownvoice(box.checked));
    let chosen = 'reader';
    try { chosen = localStorage.getItem('tw-voice') || 'reader'; } catch (e) {}
    if (params.get('voice')) chosen = params.get('voice');
    setownvoice(chosen === 'browser');
    const list = el('tw-files'), status = el('tw-filestatus');
    const refresh = () => {
      if (!list) return;
      list.textContent = '';
      for (const f of folderfiles()) { const o = document.createElement('option'); o.textContent = f; list.appendChild(o); }
    };
    if (list) list.addEventListener('focus', refresh);
    const ex = el('tw-export');
    if (ex) ex.addEventListener('click', () => { refresh(); if (list.value) exportfile(list.value); });
    const im = el('tw-import');
    if (im) im.addEventListener('change', () => { if (im.files[0]) importfile(im.files[0], t => { status.textContent = t; refresh(); }); });
    game.focus();
  }

  return {
    stats: stats,
    draw: draw,
    keycode: keycode,
    exportfile: exportfile,
    files: folderfiles,

    // Mounts the player's folder from the browser's storage and lays out the game's
    // files: the texts came with the program, and each sound and picture is an empty
    // file of its name, so the game finds it; its bytes are fetched when it is played.
    async prepare() {
      FS.mkdir('/user');
      FS.mount(IDBFS, {}, '/user');
      await new Promise(ok => FS.syncfs(true, err => { if (err) console.warn('tidewrack: the browser storage could not be read', err); ok(); }));
      // Every change below the player's folder is written back to the storage once the
      // game's answer to the event is over.
      const watch = (name, pathof) => {
        const real = FS[name];
        FS[name] = function () { const r = real.apply(this, arguments); touched(pathof.apply(null, arguments)); return r; };
      };
      watch('write', stream => stream && stream.path);
      watch('rename', (from, to) => (String(from).startsWith('/user/') ? from : to));
      watch('unlink', path => path);
      watch('truncate', path => (typeof path === 'string' ? path : null));
      watch('ftruncate', fd => { const st = FS.getStream(fd); return st && st.path; });
      try {
        const r = await fetch('data/manifest.txt', {cache: 'no-cache'});
        if (r.ok) {
          for (const line of (await r.text()).split('\n')) {
            const name = line.trim();
            if (!name || name.includes('..')) continue;
            manifest.add(name.toLowerCase());
            const parts = name.split('/');
            let dir = '/game';
            for (const p of parts.slice(0, -1)) { dir += '/' + p; try { FS.mkdir(dir); } catch (e) {} }
            try { FS.writeFile('/game/' + name, ''); } catch (e) {}
          }
        }
      } catch (e) {
        console.warn('tidewrack: the list of sounds could not be fetched', e);
      }
      wirepage();
      resized();
      // A browser may refuse sound until the player has pressed a key: then the title
      // music cannot play, and the player hears why instead of silence.
      audiostart();
      if (ctx && ctx.state !== 'running') {
        ctx.close();
        ctx = null;
      }
      if (!ctx) say('Tidewrack 2 is ready.  Press Space to begin: the browser plays sound only after a key.');
    },

    take(fields) {
      if (!queue.length) return 0;
      const e = queue.shift();
      for (let i = 0; i < 5; ++i) HEAP32[(fields >> 2) + i] = e[i];
      pending = e[5] || new Uint8Array(0);
      HEAP32[(fields >> 2) + 5] = pending.length;
      return 1;
    },
    takebytes(into) { HEAPU8.set(pending, into); pending = new Uint8Array(0); },
    sleep() { return queue.length ? Promise.resolve() : new Promise(ok => { wake = ok; }); },
    // True while the game waits for a key and no pause is running (tests and
    // measurements wait for this before they press one).
    idle() { return wake !== null && !timers[0]; },
    audiolatency() {
      return ctx ? 'base ' + ((ctx.baseLatency || 0) * 1000).toFixed(1) + ' ms, output ' + ((ctx.outputLatency || 0) * 1000).toFixed(1) + ' ms' : 'no sound yet';
    },
    hand(bytes) { pending = bytes; return bytes.length; },

    settimer(which, ms) {
      if (timers[which]) clearTimeout(timers[which]);
      timers[which] = ms > 0 ? setTimeout(() => { timers[which] = 0; push(which ? EV.Reconnect : EV.Holder); }, ms) : 0;
    },
    ended() {
      say('The game has ended. Reload the page to play again.');
      document.title = 'Tidewrack 2';
    },
    settitle(t) { document.title = t || 'Tidewrack 2'; },
    overlay: overlay,

    speak: speak,
    voicerate(r) { rate = Math.min(3, Math.max(0.5, 0.6 + r * 0.16)); },
    voicevolume(d) { voicegain = db(d); },
    setownvoice: setownvoice,

    slotload(i, path) {
      const s = slot(i);
      stopslot(s);
      s.rel = known(path);
      return s.rel ? 1 : 0;
    },
    slotset(i, what, v) {
      const s = slot(i);
      if (what === 0) { s.db = v; applyslot(s); }
      else if (what === 1) { s.pan = Math.max(-10000, Math.min(10000, v)); applyslot(s); }
      else if (what === 2) playslot(i, v & 1);
      else stopslot(s);
    },
    effects(d) { effectsgain = db(d); if (effects) effects.gain.value = effectsgain; },

    musicload(c, path) {
      const m = musicstate(c);
      stopmusic(m);
      m.rel = known(path);
      m.buf = null;
      m.offset = 0;
      m.wanted = false;
      if (m.rel && ctx) buffer(m.rel);
      return m.rel ? 1 : 0;
    },
    musicplay(c) {
      const m = musicstate(c);
      if (!m.rel) return 0;
      stopmusic(m);
      m.wanted = true;
      startmusic(c);
      return 1;
    },
    musicstop(c) {
      const m = musicstate(c);
      m.offset = TW.musicposition(c);
      m.wanted = false;
      stopmusic(m);
    },
    musicvolume(c, d) { const m = musicstate(c); m.db = d; if (m.gain) m.gain.gain.value = db(d); },
    musicposition(c) {
      const m = musicstate(c);
      if (m.source && ctx) return Math.min(ctx.currentTime - m.started, m.buf ? m.buf.duration : Infinity);
      return m.offset;
    },
    musicstoptime(c) { const m = musicstate(c); return m.buf ? m.buf.duration : 0; },
    musicsetposition(c, s) {
      const m = musicstate(c);
      m.offset = Math.max(0, s);
      if (m.wanted) { stopmusic(m); startmusic(c); }
    },

    netopen() {
      TW.netclose();
      const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + location.pathname.replace(/\/[^\/]*$/, '') + '/socket';
      let sock;
      try { sock = new WebSocket(url); } catch (e) { push(EV.NetClose, 1, 0, 0, 0, enc.encode(String(e.message || e))); return; }
      sock.binaryType = 'arraybuffer';
      ws = sock;
      opened = false;
      sock.onopen = () => {
        if (ws !== sock) return;
        opened = true;
        for (const b of outbox) sock.send(b);
        outbox = [];
      };
      sock.onmessage = m => {
        if (ws !== sock) return;
        push(EV.NetData, 0, 0, 0, 0, typeof m.data === 'string' ? enc.encode(m.data) : new Uint8Array(m.data));
      };
      sock.onclose = m => {
        if (ws !== sock) return;
        ws = null;
        outbox = [];
        if (!opened) push(EV.NetClose, 1, 0, 0, 0, enc.encode('the server did not take the connection'));
        else if (m.wasClean) push(EV.NetClose, 0);
        else push(EV.NetClose, 2, 0, 0, 0, enc.encode('the connection was broken'));
      };
    },
    netsend(bytes) {
      if (!ws) return 0;
      if (!opened) { outbox.push(bytes); return 1; }
      ws.send(bytes);
      return 1;
    },
    netclose() {
      if (!ws) return;
      const s = ws;
      ws = null;
      outbox = [];
      s.onclose = s.onmessage = s.onopen = null;
      try { s.close(); } catch (e) {}
    },

    // A GET below the page's server, at most 10 s: the body's length, with the body
    // handed over; on failure -(length + 1) of the reason.
    async httpget(path) {
      const stop = new AbortController();
      const timer = setTimeout(() => stop.abort(), 10000);
      try {
        const r = await fetch('/' + path, {credentials: 'same-origin', cache: 'no-store', signal: stop.signal});
        const body = new Uint8Array(await r.arrayBuffer());
        if (!r.ok && !body.length) return -1 - TW.hand(enc.encode('the server answered ' + r.status));
        return TW.hand(body);
      } catch (e) {
        return -1 - TW.hand(enc.encode(stop.signal.aborted ? 'the server did not answer within 10 seconds' : 'the server could not be reached'));
      } finally {
        clearTimeout(timer);
      }
    },
    origin() { return TW.hand(enc.encode(location.origin + '/')); },
    seed() { const s = params.get('seed'); return s && /^[0-9]{1,15}$/.test(s) ? +s : -1; },
    logged(line) { console.log('tidewrack: ' + line); }
  };
})();
