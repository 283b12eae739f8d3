// The page around the show: canvas, keyboard, the show's waits, the end of
// the show, with the speaker (page_audio.js), the key script
// (page_address.js) and the downloads (page_pictures.js) before it in
// laama.js. laama.wasm calls laamaPage; laamaPage calls the exported laama_*
// functions.
var laamaPage = (() => {
  const params = new URLSearchParams(location.search);
  const virtualClock = laamaVirtualClock;
  const words = laamaWords;
  // Subtitles: ?subtitles=LANG or ?subtitles=off; otherwise, in English,
  // shown when the browser's language is not Finnish (the switch turns
  // them on and off). The test mode has them only when asked for.
  const subtitlesAsked = params.get('subtitles');
  const subtitlesLanguage = virtualClock ? (subtitlesAsked && subtitlesAsked !== 'off' ? subtitlesAsked : '')
                                         : (subtitlesAsked && subtitlesAsked !== 'off' ? subtitlesAsked : 'en');
  const captions = document.getElementById('laama-captions');
  const subtitlesSwitch = document.getElementById('laama-subtitles');
  function showCaptions(on) {
    captions.hidden = !on;
    subtitlesSwitch.setAttribute('aria-pressed', on ? 'true' : 'false');
    document.documentElement.classList.toggle('laama-captions-on', on);
  }
  if (virtualClock) {
    subtitlesSwitch.hidden = true;
  } else {
    showCaptions(subtitlesAsked ? subtitlesAsked !== 'off' : laamaLanguage !== 'fi');
    subtitlesSwitch.addEventListener('click', () => showCaptions(captions.hidden));
  }
  // The screen in layers: the characters as shown, the blinking ones as
  // hidden (transparent elsewhere), and the cursor's lines. The show's waits
  // leave the blinking to the page: at each turn it draws the cursor's cell
  // and, while any cell blinks, those cells in their new phase.
  const canvas = document.getElementById('laama-canvas');
  const context = canvas.getContext('2d', { alpha: false });
  const hiddenCanvas = document.getElementById('laama-hidden');
  const hiddenContext = hiddenCanvas.getContext('2d');
  // What is shown: the picture scaled up by whole pixels as far as the
  // screen's own pixels allow (each axis apart, as the VGA's pixels are not
  // square), and the browser's scaling for the last step: smooth where a
  // pixel is big enough to see, so the pixels stay even, and by the nearest
  // pixel on a dense screen, where smoothing would only make the text soft
  // and a pixel more or less in a row is too small to see.
  const view = document.getElementById('laama-view');
  const viewContext = view.getContext('2d', { alpha: false });
  let cursorCell = null;
  // The blink phases: from the show's clock while it runs, else held.
  let blinkClock = null;
  let heldPhase = { charactersOn: true, cursorOn: true };
  // The cells that blink, and the phases the view shows.
  let blinkRect = { x: 0, y: 0, width: 0, height: 0 };
  let charactersHidden = false;
  let cursorShown = true;
  let blinkTimer = 0;
  let viewColumns = 1;
  let viewRows = 1;
  const typing = document.getElementById('laama-typing');
  const message = document.getElementById('laama-message');
  const bar = document.getElementById('laama-bar');
  let frontEnd = 0;
  // The show's one wait: Asyncify's wake-up, the deadline, whether a key ends it.
  let wakeShow = null;
  let wakeAt = 0;
  let wakeOnKey = false;
  let timer = 0;
  // The canvas bytes are in the show's memory; the picture is a view of
  // them, made again when that memory grows.
  let picturePointer = 0;
  let hiddenPointer = 0;
  let picture = null;
  let hiddenPicture = null;
  let dirtyLeft = canvas.width;
  let dirtyTop = canvas.height;
  let dirtyRight = 0;
  let dirtyBottom = 0;
  let frameRequested = false;

  const imageAt = (pointer) =>
    new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, canvas.width * canvas.height * 4), canvas.width, canvas.height);

  // Draws a rectangle of the picture, with the hidden characters over it
  // and the cursor on top in the phases shown, scaled by whole pixels.
  function compose(target, columns, rows, x, y, width, height) {
    const scaled = [x * columns, y * rows, width * columns, height * rows];
    target.drawImage(canvas, x, y, width, height, ...scaled);
    // The hidden layer is transparent where no cell blinks.
    if (charactersHidden && blinkRect.width !== 0) target.drawImage(hiddenCanvas, x, y, width, height, ...scaled);
    if (cursorShown && cursorCell) drawCursor(target, columns, rows);
  }

  function drawCursor(target, columns, rows) {
    target.fillStyle = cursorCell.colour;
    target.fillRect(cursorCell.x * columns, cursorCell.y * rows, cursorCell.width * columns, cursorCell.height * rows);
  }

  const drawView = (x, y, width, height) => compose(viewContext, viewColumns, viewRows, x, y, width, height);

  // Adds a rectangle of the picture to the one drawn at the next frame.
  function redraw(x, y, width, height) {
    dirtyLeft = Math.min(dirtyLeft, x);
    dirtyTop = Math.min(dirtyTop, y);
    dirtyRight = Math.max(dirtyRight, x + width);
    dirtyBottom = Math.max(dirtyBottom, y + height);
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(paintFrame);
    }
  }

  function paint() {
    if (dirtyRight <= dirtyLeft) return;
    if (!picture || picture.data.buffer !== HEAPU8.buffer) {
      picture = imageAt(picturePointer);
      hiddenPicture = imageAt(hiddenPointer);
    }
    const width = dirtyRight - dirtyLeft;
    const height = dirtyBottom - dirtyTop;
    context.putImageData(picture, 0, 0, dirtyLeft, dirtyTop, width, height);
    hiddenContext.putImageData(hiddenPicture, 0, 0, dirtyLeft, dirtyTop, width, height);
    drawView(dirtyLeft, dirtyTop, width, height);
    dirtyLeft = canvas.width;
    dirtyTop = canvas.height;
    dirtyRight = 0;
    dirtyBottom = 0;
  }

  function fitView() {
    const box = view.getBoundingClientRect();
    viewColumns = Math.max(1, Math.floor(box.width * devicePixelRatio / canvas.width));
    viewRows = Math.max(1, Math.floor(box.height * devicePixelRatio / canvas.height));
    if (view.width !== canvas.width * viewColumns || view.height !== canvas.height * viewRows) {
      view.width = canvas.width * viewColumns;
      view.height = canvas.height * viewRows;
    }
    view.style.imageRendering = devicePixelRatio >= 2 ? 'pixelated' : 'auto';
    viewContext.imageSmoothingEnabled = false;
    drawView(0, 0, canvas.width, canvas.height);
  }
  // The box in the screen's pixels changes with the density too (a window
  // moved to another screen) where browsers report it.
  const resized = new ResizeObserver(fitView);
  try {
    resized.observe(view, { box: 'device-pixel-content-box' });
  } catch {
    resized.observe(view);
  }

  function paintFrame() {
    frameRequested = false;
    paint();
  }

  function wake() {
    const wakeUp = wakeShow;
    wakeShow = null;
    wakeUp();
  }

  // A timer set from a timer's callback (as the show's next wait is) waits
  // at least 4 ms; a shorter wait sets its timer from a message instead.
  // A longer one than a timer can count is waited out in turns.
  const longestTimer = 2 ** 31 - 1;
  function setTimer(now) {
    if (wakeAt - now < 4) timerChannel.port2.postMessage(null);
    else timer = setTimeout(timerFired, Math.min(longestTimer, Math.ceil(wakeAt - now)));
  }
  const timerChannel = new MessageChannel();
  timerChannel.port1.onmessage = () => {
    if (!wakeShow) return;
    clearTimeout(timer);
    timer = setTimeout(timerFired, Math.min(longestTimer, Math.ceil(wakeAt - performance.now())));
  };

  // Timers count whole milliseconds and may fire before the deadline:
  // the show is woken only once it has passed.
  function timerFired() {
    const now = performance.now();
    if (now < wakeAt) setTimer(now);
    else wake();
  }

  function keyTaken() {
    if (!wakeOnKey || !wakeShow) return;
    clearTimeout(timer);
    wake();
  }

  // Read while the module loads.
  const script = laamaKeyScript();
  script.catch(() => {});

  function heapBytes(bytes) {
    const pointer = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, pointer);
    return pointer;
  }

  function cString(text) {
    const size = lengthBytesUTF8(text) + 1;
    const pointer = _malloc(size);
    stringToUTF8(text, pointer, size);
    return pointer;
  }

  function type(key, code, event) {
    if (!frontEnd) return false;
    const ctrl = event ? event.ctrlKey : false;
    const alt = event ? event.altKey : false;
    const meta = event ? event.metaKey : false;
    // Called directly, not by ccall: the show may be in the middle of a wait.
    const keyText = cString(key);
    const codeText = cString(code);
    const taken = _laama_key_down(frontEnd, keyText, codeText, ctrl, alt, meta);
    _free(keyText);
    _free(codeText);
    if (taken) queueMicrotask(keyTaken);
    return taken !== 0;
  }

  const audio = laamaSpeaker(words, message);

  // Print Screen saves a picture and never reaches the show. Some systems
  // deliver only its keyup, so that saves one unless its keydown did.
  const isPrintScreen = (event) => event.key === 'PrintScreen' || event.code === 'PrintScreen';
  let printScreenDown = false;
  document.addEventListener('keydown', (event) => {
    audio.startSoon();
    if (isPrintScreen(event)) {
      event.preventDefault();
      if (!event.repeat) savePicture();
      printScreenDown = true;
      return;
    }
    if (event.isComposing) return;
    if (type(event.key, event.code, event)) event.preventDefault();
  });
  // Touch gives the right to sound when it ends.
  document.addEventListener('touchend', () => audio.startSoon());
  document.addEventListener('keyup', (event) => {
    if (!isPrintScreen(event)) return;
    event.preventDefault();
    if (!printScreenDown) savePicture();
    printScreenDown = false;
  });
  // Phones and tablets: tapping the picture brings up the on-screen
  // keyboard, whose typing arrives as input. A word being composed arrives
  // again at every letter (m, mo, moi): only its commit is typed.
  typing.addEventListener('input', (event) => {
    audio.startSoon();
    if (event.isComposing || event.inputType === 'insertCompositionText') return;
    if (event.inputType === 'insertLineBreak') type('Enter', '');
    else if (event.inputType === 'deleteContentBackward') type('Backspace', '');
    else for (const character of event.data || '') type(character, '');
    typing.value = '';
  });
  // The word being composed, null when none is.
  let composed = null;
  typing.addEventListener('compositionstart', () => { composed = ''; });
  typing.addEventListener('compositionupdate', (event) => { composed = event.data || ''; });
  typing.addEventListener('compositionend', (event) => {
    if (composed !== null) for (const character of event.data || '') type(character, '');
    composed = null;
    typing.value = '';
  });
  // A key tapped while a word is composed comes after the word: the word is
  // typed as it stands, and the keyboard's composition ends without it.
  function commitComposition() {
    if (composed === null) return;
    const word = composed;
    composed = null;
    for (const character of word) type(character, '');
    typing.blur();
    typing.value = '';
    typing.focus({ preventScroll: true });
  }
  // The keys a touch screen lacks. Handled at the touch's start, kept from
  // taking the focus, so the on-screen keyboard stays as it is.
  for (const button of document.querySelectorAll('#laama-keys button')) {
    const press = (event) => {
      event.preventDefault();
      commitComposition();
      type(button.dataset.key, button.dataset.code);
    };
    button.addEventListener('touchstart', press, { passive: false });
    button.addEventListener('mousedown', press);
  }
  typing.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') event.preventDefault();
  });

  document.getElementById('laama-fullscreen').addEventListener('click', () => {
    const screen = document.getElementById('laama-screen');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen();
  });
  const muteButton = document.getElementById('laama-mute');
  muteButton.addEventListener('click', () => {
    audio.setMuted(!audio.muted);
    muteButton.setAttribute('aria-pressed', String(audio.muted));
    muteButton.textContent = audio.muted ? words.soundOn : words.soundOff;
  });


  // The blink phases shown at a time of performance.now(), as the show's
  // renderer counts them.
  function phaseAt(time) {
    if (!blinkClock) return heldPhase;
    const elapsed = Math.max(0, time - blinkClock.zero);
    return {
      charactersOn: Math.floor(elapsed / blinkClock.characterTurn) % 2 === 0,
      cursorOn: Math.floor(elapsed / blinkClock.cursorTurn) % 2 === 0,
    };
  }

  // The layers as the view shows them now, made into one 720x400 picture.
  function shownPicture() {
    paint();
    const shown = document.createElement('canvas');
    shown.width = canvas.width;
    shown.height = canvas.height;
    compose(shown.getContext('2d', { alpha: false }), 1, 1, 0, 0, canvas.width, canvas.height);
    return shown;
  }

  // Draws what the phases now change and, while the show's clock runs,
  // comes again at the cursor's next turn (the characters turn with it).
  function turn() {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    const now = performance.now();
    const phase = phaseAt(now);
    paint();
    if (phase.charactersOn === charactersHidden) {
      charactersHidden = !phase.charactersOn;
      if (blinkRect.width !== 0) drawView(blinkRect.x, blinkRect.y, blinkRect.width, blinkRect.height);
    }
    if (phase.cursorOn !== cursorShown) {
      cursorShown = phase.cursorOn;
      // The cursor's lines cover its cell's rectangle: showing them draws
      // only them.
      if (cursorCell && cursorShown) drawCursor(viewContext, viewColumns, viewRows);
      else if (cursorCell) drawView(cursorCell.x, cursorCell.y, cursorCell.width, cursorCell.height);
    }
    if (!blinkClock) return;
    const cursorTurn = blinkClock.cursorTurn;
    const next = blinkClock.zero + (Math.floor(Math.max(0, now - blinkClock.zero) / cursorTurn) + 1) * cursorTurn;
    // Timers count whole milliseconds and may fire a little early.
    blinkTimer = setTimeout(turn, Math.ceil(next - now) + 1);
  }

  let picturesSaved = 0;
  function savePicture() {
    const name = `laama-${String(++picturesSaved).padStart(3, '0')}.png`;
    shownPicture().toBlob(async (png) => {
      const link = laamaDownload(name, laamaWithDisplayAspect(new Uint8Array(await png.arrayBuffer())), 'image/png');
      link.click();
      // Revoked later: some browsers still read the address after the click.
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }, 'image/png');
  }
  document.getElementById('laama-picture').addEventListener('click', savePicture);

  function base64(bytes) {
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary);
  }

  if (typeof WebAssembly !== 'object') laamaFailed(words.noWebAssembly);
  let started = false;
  // The engine's words go to the console; the page's line says what to do.
  Module.onAbort = (what) => {
    console.error(what);
    laamaFailed(started ? words.stopped : words.noWasm);
  };

  Module.onRuntimeInitialized = () => {
    // What is left of a script cut short may still run: the page has said so.
    if (!window.laamaComplete) return;
    started = true;
    typing.focus({ preventScroll: true });
    script.then(run, (error) => laamaFailed(error.message));
  };

  function run(keys) {
    if (virtualClock && keys === null) {
      laamaFailed('clock=virtual needs keys= or keysfile=');
      return;
    }
    // Through the heap, as a script may be large, and with its length, as
    // it may hold NULs; the show has read it, its name and the subtitles'
    // language by the time ccall returns.
    const bytes = keys === null ? 0 : heapBytes(keys.bytes);
    const name = cString(keys === null ? '' : keys.name);
    const language = cString(subtitlesLanguage);
    Module.ccall('laama_run', 'number', ['number', 'number', 'number', 'number', 'number'],
                 [bytes, keys === null ? -1 : keys.bytes.length, name, virtualClock ? 1 : 0, language],
                 { async: !virtualClock });
    _free(bytes);
    _free(name);
    _free(language);
  }

  return {
    // A rectangle of both layers changed; the cells that blink now are in
    // the second rectangle (none when it is empty).
    showRect(pixels, hidden, x, y, width, height, blinkX, blinkY, blinkWidth, blinkHeight) {
      if (pixels !== picturePointer || hidden !== hiddenPointer) {
        picturePointer = pixels;
        hiddenPointer = hidden;
        picture = null;
      }
      redraw(x, y, width, height);
      blinkRect = { x: blinkX, y: blinkY, width: blinkWidth, height: blinkHeight };
    },
    // The cursor's cell rows in the picture's pixels, drawn in 0xRRGGBB.
    showCursor(x, y, width, height, rgb) {
      if (cursorCell) redraw(cursorCell.x, cursorCell.y, cursorCell.width, cursorCell.height);
      cursorCell = { x, y, width, height, colour: `#${rgb.toString(16).padStart(6, '0')}` };
      redraw(x, y, width, height);
    },
    // The phases follow the show's clock from its zero, in performance.now()
    // milliseconds, turning every so many frames of the VGA's: the cursor
    // and the blinking characters show in the first turn.
    startBlinking(zero, framesPerSecond, cursorFrames, characterFrames) {
      blinkClock = { zero, cursorTurn: (1000 * cursorFrames) / framesPerSecond,
                     characterTurn: (1000 * characterFrames) / framesPerSecond };
      turn();
    },
    holdBlink(charactersOn, cursorOn) {
      blinkClock = null;
      heldPhase = { charactersOn, cursorOn };
      turn();
    },
    shownPicture,
    phaseAt,
    // Wakes the show (Asyncify's wakeUp) at the deadline, in
    // performance.now() milliseconds, or, when wakeOnInput, at the first key
    // taken.
    sleepUntil(until, wakeOnInput, wakeUp) {
      wakeShow = wakeUp;
      wakeAt = until;
      wakeOnKey = wakeOnInput;
      const now = performance.now();
      if (wakeOnInput || until - now > 100) audio.showWaits();
      setTimer(now);
    },
    attachKeyboard(pointer) { frontEnd = pointer; },
    // The subtitle lines shown now, one a line.
    showSubtitles(lines) { captions.textContent = lines; },
    // Without the show's speaker the output has nothing to play.
    attachAudio(pointer) {
      audio.sink = pointer;
      if (!pointer) audio.pause(true);
    },
    pauseAudio(paused) { audio.pause(paused); },
    showEnded(status, finalText, capture, captureText, subtitles, problem) {
      // The picture's memory is freed once the show has ended.
      paint();
      picture = null;
      hiddenPicture = null;
      if (virtualClock) {
        const result = { status, final: finalText, capture: capture ? base64(capture) : null };
        if (subtitles !== null) result.subtitles = subtitles;
        if (problem) result.message = problem;
        document.getElementById('laama-result').textContent = JSON.stringify(result);
      }
      if (problem) {
        message.textContent = problem;
        return;
      }
      if (capture) {
        message.textContent = words.captureSaved;
        bar.append(laamaDownload('laama.cap', capture, 'application/octet-stream'),
                   laamaDownload('laama.txt', captureText, 'text/plain;charset=utf-8'));
        bar.children[bar.children.length - 2].textContent = 'laama.cap (DOS)';
        bar.lastChild.textContent = 'laama.txt (UTF-8)';
      }
      const again = document.createElement('button');
      again.type = 'button';
      again.textContent = words.again;
      again.addEventListener('click', () => location.reload());
      bar.append(again);
    },
  };
})();
