// The page's side of the web backend (src/platform/web/internal.h declares
// these imports). It owns the page's elements that the show uses - the
// dialog form, the stage with its canvas, the message line - the sound
// node, the cache directory's storage and the program's pauses. The page
// (web/index.html) passes its elements as Module.klvPage.

mergeInto(LibraryManager.library, {
  $klv__deps: ['$FS', '$IDBFS'],
  $klv__postset: 'addOnPreRun(function() { klv.mountStorage(); });\n' +
                 'Module["klvFigures"] = function() { return klv.figures; };\n' +
                 'Module["klvProcessorSource"] = klv.processorSource();',
  $klv: {
    resume: null,        // ends the current pause of the program
    timer: 0,
    channel: null,       // a zero-delay turn of the event loop
    input: [],           // PageInput codes for the user-interface thread
    clicks: [],          // dialog control indices, oldest first
    controls: [],        // the form's input or button element of each control
    context2d: null,
    storageReady: false,
    storageNote: '',     // why nothing is kept, said once
    persisting: null,    // the running write to storage, a promise
    saveAborted: null,   // ends the running write when its transaction aborts
    figures: {dialogEndedAt: 0, firstFrameAt: 0, saves: []},
    audio: {context: null, primed: null, node: null, processor: null, played: 0, generation: 0, ring: null},
    // The dialog's control kinds as klvDialogControl receives them: the
    // numbers of ControlKind in src/platform/win.h, in its order (the test
    // web.control_kinds_agree holds the two together).
    controlKind: {PushButton: 0, GroupBox: 1, AutoRadioButton: 2, AutoCheckBox: 3, StaticText: 4},

    page: function() { return Module['klvPage']; },

    // Ends a pause of the program early: input, a sound report.
    wake: function() {
      if (klv.resume) klv.resume();
    },

    queueInput: function(code) {
      klv.input.push(code);
      klv.wake();
    },

    // The cache directory /kelvarin lives in the browser's IndexedDB, in a
    // database of this page's own (named after its directory, so that two
    // copies of the page on one host keep their files apart). Its files are
    // read into memory before main runs and written back when the show has
    // written its checksum list (its files are complete then), when the page
    // is hidden or closed, and at the end. Without storage (none in this
    // browser, none left, an unreadable one) the directory stays in memory:
    // the show runs and generates everything, and the page says once that
    // nothing will be kept.
    databaseName: function() {
      return 'kelvarin ' + location.pathname.replace(/[^\/]*$/, '');
    },

    noStorage: function(why) {
      klv.storageReady = false;
      if (klv.storageNote) return;
      klv.storageNote = 'nothing will be kept: ' + why;
      err('kelvarin: ' + klv.storageNote);
      var page = klv.page();
      if (page && page.note) page.note(klv.storageNote);
    },

    // Why a write to storage failed, in words; the browser's own name and
    // message in brackets for anyone who reports it.
    saveFailure: function(error) {
      if (error && error.name === 'QuotaExceededError')
        return 'this browser\'s storage for the page is full (' + klv.describeError(error) + ')';
      return 'the browser could not store the files (' + klv.describeError(error) + ')';
    },

    describeError: function(error) {
      if (error && error.name && error.message) return error.name + ': ' + error.message;
      return String(error);
    },

    mountStorage: function() {
      FS.mkdir('/kelvarin');
      var database = window.indexedDB || window.mozIndexedDB || window.webkitIndexedDB || window.msIndexedDB;
      if (!database) {
        klv.noStorage('this browser gives the page no storage (IndexedDB)');
        return;
      }
      // The page's own database, and every write transaction watched: one
      // that aborts (the origin's quota is full) reports no error to the
      // file system's storage, so the running write is ended from here.
      var openDatabase = IDBFS.getDB;
      IDBFS.getDB = function(name, callback) {
        openDatabase(klv.databaseName(), function(error, db) {
          if (db && !db.klvWatched) {
            db.klvWatched = true;
            var transaction = db.transaction;
            db.transaction = function() {
              var t = transaction.apply(db, arguments);
              t.addEventListener('abort', function() {
                if (klv.saveAborted) klv.saveAborted(t.error || new Error('the write to storage was aborted'));
              });
              return t;
            };
          }
          callback(error, db);
        });
      };
      // The checksum list is written last, through a temporary name: once it
      // is in place, the files it lists are complete. (The program names
      // it relative to the cache directory.)
      var rename = FS.rename;
      FS.rename = function(from, to) {
        rename(from, to);
        if (/(^|\/)kelvarin\.sums$/.test(to)) klv.persist('files');
      };
      klv.onHidden = function() { if (document.visibilityState === 'hidden') klv.persist('hidden'); };
      klv.onPageHide = function() { klv.persist('closed'); };
      document.addEventListener('visibilitychange', klv.onHidden);
      window.addEventListener('pagehide', klv.onPageHide);
      try {
        FS.mount(IDBFS, {}, '/kelvarin');
      } catch (e) {
        klv.noStorage('no browser storage for the cache files (' + klv.describeError(e) + ')');
        return;
      }
      addRunDependency('klv-storage');
      FS.syncfs(true, function(error) {
        if (error) klv.noStorage('the stored cache files cannot be read (' + klv.describeError(error) + ')');
        else klv.storageReady = true;
        removeRunDependency('klv-storage');
      });
    },

    // Writes the changed files of the cache directory to storage, after any
    // write still running; the promise settles when this one is over, also
    // when it failed (then nothing more is tried).
    persist: function(reason) {
      var previous = klv.persisting || Promise.resolve();
      klv.persisting = previous.then(function() {
        if (!klv.storageReady) return;
        return new Promise(function(done) {
          var settled = false;
          var finish = function(error) {
            if (settled) return;
            settled = true;
            klv.saveAborted = null;
            klv.figures.saves.push({reason: reason, at: performance.now(), ok: !error});
            if (error) klv.noStorage(klv.saveFailure(error));
            done();
          };
          klv.saveAborted = finish;
          try {
            FS.syncfs(false, finish);
          } catch (e) {
            finish(e);
          }
        });
      });
      return klv.persisting;
    },

    // ---- the dialog form ------------------------------------------------
    // Positions and sizes come from the template in dialog units.
    unitPixels: 3,

    place: function(element, x, y, width, height) {
      var u = klv.unitPixels;
      element.style.position = 'absolute';
      element.style.left = (x * u) + 'px';
      element.style.top = (y * u) + 'px';
      element.style.width = (width * u) + 'px';
      element.style.height = (height * u) + 'px';
    },

    click: function(index) {
      klv.primeAudio();
      klv.clicks.push(index);
      klv.wake();
    },

    // Inside a radio group the arrow keys move to the neighbouring button
    // and click it, as the desktop dialog's auto radio buttons do.
    radioKey: function(event, index) {
      var step = {ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1}[event.key];
      if (!step) return;
      event.preventDefault();
      var group = klv.controls[index].name;
      for (var i = index + step; i >= 0 && i < klv.controls.length; i += step) {
        var other = klv.controls[i];
        if (other && other.name === group && other.type === 'radio') {
          other.focus();
          klv.click(i);
          return;
        }
      }
    },

    // Browsers start sound only after a gesture: every click in the dialog
    // (the last one is "ok") wakes a context that klvAudioOpen can use.
    primeAudio: function() {
      var AudioContextType = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextType) return;
      if (!klv.audio.primed) {
        try {
          klv.audio.primed = new AudioContextType();
        } catch (e) {
          return;
        }
      }
      if (klv.audio.primed.state !== 'running') klv.audio.primed.resume();
    },

    // ---- the sound node -------------------------------------------------
    // Chunks of 16-bit stereo frames at the show's rate; `step` source
    // frames per output frame (1 when the context runs at the show's rate).
    // The count of frames played goes back to the program.
    //
    // One output frame: at a whole position the source frame itself, so a
    // context at the show's rate plays the show's samples unchanged; between
    // two frames the straight line between them (into the next chunk at a
    // chunk's end), which a context at another rate needs: repeating each
    // frame would add images of the sound around every multiple of the
    // show's rate. `ring` holds the chunks, the position `at` in the first
    // one, `step`, and `played`, the frames of the chunks done.
    resample: function(ring, left, right) {
      for (var i = 0; i < left.length; i++) {
        var c = ring.chunks[0];
        if (!c) {
          left[i] = 0;
          right[i] = 0;
          continue;
        }
        var f = Math.floor(ring.at), t = ring.at - f;
        var l0 = c[2 * f], r0 = c[2 * f + 1], l1 = l0, r1 = r0;
        if (t > 0) {
          var next = 2 * f + 2 < c.length ? c : ring.chunks[1];
          var n = next === c ? 2 * f + 2 : 0;
          if (next) {
            l1 = next[n];
            r1 = next[n + 1];
          }
        }
        left[i] = (l0 + (l1 - l0) * t) / 32768;
        right[i] = (r0 + (r1 - r0) * t) / 32768;
        ring.at += ring.step;
        while (ring.chunks.length && ring.at >= ring.chunks[0].length / 2) {
          ring.at -= ring.chunks[0].length / 2;
          ring.played += ring.chunks[0].length / 2;
          ring.chunks.shift();
        }
      }
    },

    newRing: function(step) { return {chunks: [], at: 0, step: step, played: 0}; },

    // The worklet's source: the same resampling on the sound's own thread.
    // make_worklet.mjs writes it into the page as kelvarin-worklet.js.
    processorSource: function() {
      return [
        'const resample = ' + klv.resample.toString() + ';',
        'class KelvarinRing extends AudioWorkletProcessor {',
        '  constructor() {',
        '    super();',
        '    this.ring = {chunks: [], at: 0, step: 1, played: 0}; this.generation = 0; this.sinceReport = 0;',
        '    this.port.onmessage = (e) => {',
        '      const m = e.data;',
        '      if (m.step) this.ring.step = m.step;',
        '      if (m.reset) { this.ring = {chunks: [], at: 0, step: this.ring.step, played: 0}; this.generation = m.generation; }',
        '      if (m.chunk && m.generation === this.generation) this.ring.chunks.push(m.chunk);',
        '    };',
        '  }',
        '  process(inputs, outputs) {',
        '    const left = outputs[0][0], right = outputs[0][1] || left;',
        '    resample(this.ring, left, right);',
        '    this.sinceReport += left.length;',
        '    if (this.sinceReport >= 128) {',
        '      this.sinceReport = 0;',
        '      this.port.postMessage({generation: this.generation, played: this.ring.played + Math.floor(this.ring.at)});',
        '    }',
        '    return true;',
        '  }',
        '}',
        'registerProcessor("kelvarin-ring", KelvarinRing);'
      ].join('\n');
    },

    // The same ring for a ScriptProcessor, on the page's thread.
    scriptProcessor: function(context) {
      var a = klv.audio;
      var node = context.createScriptProcessor(2048, 0, 2);
      a.ring = klv.newRing(a.step);
      node.onaudioprocess = function(event) {
        klv.resample(a.ring, event.outputBuffer.getChannelData(0), event.outputBuffer.getChannelData(1));
        a.played = a.ring.played + Math.floor(a.ring.at);
        klv.wake();
      };
      a.resetProcessor = function() { a.ring = klv.newRing(a.step); a.played = 0; };
      return node;
    },

    // A context at the show's rate when the browser gives one that runs;
    // else the one the dialog's clicks woke, with the node resampling.
    openAudio: function(rate) {
      var a = klv.audio;
      var AudioContextType = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextType) return Promise.resolve(0);
      var context = null;
      if (a.primed && a.primed.sampleRate === rate) {
        context = a.primed;
        a.primed = null;
      } else {
        try {
          context = new AudioContextType({sampleRate: rate, latencyHint: 'playback'});
        } catch (e) {
          context = null;
        }
      }
      function running(c) {
        if (c.state === 'running') return Promise.resolve(true);
        return Promise.race([c.resume().then(function() { return c.state === 'running'; }),
                             new Promise(function(done) { setTimeout(function() { done(c.state === 'running'); }, 500); })]);
      }
      var ready = context ? running(context) : Promise.resolve(false);
      return ready.then(function(ok) {
        if (!ok && a.primed) {
          if (context) context.close();
          context = a.primed;
          a.primed = null;
          return running(context);
        }
        return ok || !!context;
      }).then(function() {
        if (!context) return 0;
        if (a.primed && a.primed !== context) a.primed.close();
        a.primed = null;
        a.context = context;
        a.step = rate / context.sampleRate;
        if (context.audioWorklet && typeof AudioWorkletNode === 'function') {
          // A file of the page's own (made from processorSource at build
          // time), not a blob: a strict content policy allows only the
          // host's own scripts.
          return context.audioWorklet.addModule('kelvarin-worklet.js').then(function() {
            var node = new AudioWorkletNode(context, 'kelvarin-ring',
                                            {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
            node.port.onmessage = function(event) {
              if (event.data.generation === a.generation) {
                a.played = event.data.played;
                klv.wake();
              }
            };
            node.port.postMessage({step: a.step});
            a.node = node;
            a.processor = 'worklet';
          }, function(e) {
            err('kelvarin: no audio worklet (' + e + '), playing through a script processor');
            a.node = klv.scriptProcessor(context);
            a.processor = 'script';
          });
        }
        a.node = klv.scriptProcessor(context);
        a.processor = 'script';
      }).then(function() {
        if (!a.node) return 0;
        a.node.connect(a.context.destination);
        klv.figures.sound = {processor: a.processor, contextRate: a.context.sampleRate, rate: rate,
                             state: function() { return a.context ? a.context.state : 'closed'; }};
        return 1;
      }).catch(function(e) {
        err('kelvarin: no sound: ' + e);
        return 0;
      });
    },

    // ---- the stage --------------------------------------------------------
    // F11 and Alt+Enter toggle full screen at any moment of the show (not
    // in the dialog), as on the desktop; Escape ends the show.
    keyDown: function(event) {
      var page = klv.page();
      if (!page.stage.classList.contains('shown')) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        if (!event.repeat) klv.queueInput(1);
      } else if (event.key === 'F11' || (event.key === 'Enter' && event.altKey)) {
        event.preventDefault();
        if (!event.repeat) page.toggleFullScreen();
      }
    }
  },

  klvWebYield__deps: ['$klv'],
  klvWebYield: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      var done = false;
      klv.resume = function() {
        if (done) return;
        done = true;
        klv.resume = null;
        clearTimeout(klv.timer);
        wakeUp();
      };
      if (milliseconds > 0) {
        klv.timer = setTimeout(klv.resume, milliseconds);
      } else {
        if (!klv.channel) {
          klv.channel = new MessageChannel();
          klv.channel.port1.onmessage = function() { klv.wake(); };
        }
        klv.channel.port2.postMessage(0);
      }
    });
  },

  klvNow: function() { return performance.now(); },

  klvDialogBegin__deps: ['$klv'],
  klvDialogBegin: function(caption, width, height) {
    var form = klv.page().dialog;
    form.textContent = '';
    var title = document.createElement('div');
    title.className = 'caption';
    title.id = 'dialog-caption';
    title.textContent = UTF8ToString(caption);
    form.appendChild(title);
    var body = document.createElement('div');
    body.className = 'body';
    body.style.position = 'relative';
    body.style.width = (width * klv.unitPixels) + 'px';
    body.style.height = (height * klv.unitPixels) + 'px';
    form.appendChild(body);
    form.body = body;
    klv.controls = [];
    klv.clicks = [];
    // Enter and Escape do nothing in the dialog.
    form.onkeydown = function(event) {
      if (event.key === 'Enter' || event.key === 'Escape') event.preventDefault();
    };
  },

  klvDialogControl__deps: ['$klv'],
  klvDialogControl: function(index, kind, caption, x, y, width, height, group, alignRight) {
    var body = klv.page().dialog.body;
    var text = UTF8ToString(caption);
    var element, input = null;
    var kinds = klv.controlKind;
    if (kind === kinds.PushButton) {
      element = input = document.createElement('button');
      element.type = 'button';
      element.textContent = text;
      element.dataset.control = text;
    } else if (kind === kinds.StaticText) {
      element = document.createElement('div');
      element.className = 'static';
      element.textContent = text;
      element.hidden = !text;  // an empty line takes no room in the small screen's grid
    } else if (kind === kinds.GroupBox) {
      element = document.createElement('fieldset');
      var legend = document.createElement('legend');
      legend.textContent = text;
      if (alignRight) legend.style.marginLeft = 'auto';
      element.appendChild(legend);
    } else {
      element = document.createElement('label');
      input = document.createElement('input');
      input.type = kind === kinds.AutoRadioButton ? 'radio' : 'checkbox';
      if (kind === kinds.AutoRadioButton) input.name = 'group' + group;
      input.dataset.control = text;
      element.appendChild(input);
      element.appendChild(document.createTextNode(text));
      if (kind === kinds.AutoRadioButton) input.onkeydown = function(event) { klv.radioKey(event, index); };
    }
    klv.place(element, x, y, width, height);
    if (input) input.onclick = function() { klv.click(index); };
    klv.controls[index] = input;
    body.appendChild(element);
  },

  klvDialogShow__deps: ['$klv'],
  klvDialogShow: function() {
    var page = klv.page();
    page.dialog.classList.add('shown');
    if (page.fitDialog) page.fitDialog();
    var first = klv.controls.find(function(c) { return c; });
    if (first) first.focus();
    page.status('dialog');
  },

  klvDialogSetChecked__deps: ['$klv'],
  klvDialogSetChecked: function(index, checked) {
    var input = klv.controls[index];
    if (input && input.type !== 'button') input.checked = !!checked;
  },

  klvDialogTakeClick__deps: ['$klv'],
  klvDialogTakeClick: function() { return klv.clicks.length ? klv.clicks.shift() : -1; },

  klvDialogEnd__deps: ['$klv'],
  klvDialogEnd: function() {
    var page = klv.page();
    page.dialog.classList.remove('shown');
    klv.figures.dialogEndedAt = performance.now();
    page.status('starting');
  },

  klvTakeInput__deps: ['$klv'],
  klvTakeInput: function() { return klv.input.length ? klv.input.shift() : 0; },

  klvInputPending__deps: ['$klv'],
  klvInputPending: function() { return klv.input.length; },

  klvShowStage__deps: ['$klv'],
  klvShowStage: function() {
    var page = klv.page();
    page.stage.classList.add('shown');
    page.stage.focus();
    // The page's "end" button (for touch, where there is no Escape key).
    page.requestEnd = function() { klv.queueInput(1); };
    document.addEventListener('keydown', klv.keyDown);
    window.addEventListener('focus', klv.focused = function() { klv.queueInput(2); });
    window.addEventListener('blur', klv.blurred = function() { klv.queueInput(3); });
  },

  klvSetCursor__deps: ['$klv'],
  klvSetCursor: function(visible) { klv.page().stage.style.cursor = visible ? '' : 'none'; },

  klvMessageBox__deps: ['$klv'],
  klvMessageBox: function(text, caption) {
    var message = UTF8ToString(caption) + ': ' + UTF8ToString(text);
    err(message);
    klv.page().message(message);
  },

  klvDisplayOpen__deps: ['$klv'],
  klvDisplayOpen: function(width, height) {
    var canvas = klv.page().canvas;
    canvas.width = width;
    canvas.height = height;
    klv.context2d = canvas.getContext('2d', {alpha: false});
    klv.context2d.fillStyle = '#000';
    klv.context2d.fillRect(0, 0, width, height);
  },

  klvDisplayShow__deps: ['$klv'],
  klvDisplayShow: function(rgba, width, height) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    klv.context2d.putImageData(new ImageData(pixels, width, height), 0, 0);
    var now = performance.now();
    var f = klv.figures;
    if (!f.firstFrameAt) {
      f.firstFrameAt = now;
      klv.page().status('playing');
    }
    if (Module['klvOnFrame']) Module['klvOnFrame'](now);
  },

  klvDisplayClose__deps: ['$klv'],
  klvDisplayClose: function() {
    if (!klv.context2d) return;
    var canvas = klv.page().canvas;
    klv.context2d.fillStyle = '#000';
    klv.context2d.fillRect(0, 0, canvas.width, canvas.height);
  },

  klvAudioOpen__deps: ['$klv'],
  klvAudioOpen: function(rate) {
    return Asyncify.handleAsync(function() { return klv.openAudio(rate); });
  },

  klvSoundDeviceOpens: function() {
    var AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType) return 0;
    try {
      new AudioContextType().close();
      return 1;
    } catch (e) {
      return 0;
    }
  },

  klvAudioStart__deps: ['$klv'],
  klvAudioStart: function() {
    var a = klv.audio;
    a.generation++;
    a.played = 0;
    if (a.processor === 'worklet') a.node.port.postMessage({reset: true, generation: a.generation});
    else if (a.resetProcessor) a.resetProcessor();
  },

  klvAudioFeed__deps: ['$klv'],
  klvAudioFeed: function(frames, count) {
    var a = klv.audio;
    var chunk = HEAP16.slice(frames >> 1, (frames >> 1) + 2 * count);
    if (a.processor === 'worklet') a.node.port.postMessage({chunk: chunk, generation: a.generation}, [chunk.buffer]);
    else if (a.ring) a.ring.chunks.push(chunk);
  },

  klvAudioPlayed__deps: ['$klv'],
  klvAudioPlayed: function() { return klv.audio.played; },

  klvAudioStop__deps: ['$klv'],
  klvAudioStop: function() {
    var a = klv.audio;
    a.generation++;
    if (a.processor === 'worklet') a.node.port.postMessage({reset: true, generation: a.generation});
    else if (a.resetProcessor) a.resetProcessor();
  },

  klvAudioClose__deps: ['$klv'],
  klvAudioClose: function() {
    var a = klv.audio;
    if (a.node) a.node.disconnect();
    if (a.context) a.context.close();
    a.node = null;
    a.context = null;
    a.processor = null;
  },

  klvShowEnded__deps: ['$klv'],
  klvShowEnded: function(code) {
    document.removeEventListener('keydown', klv.keyDown);
    if (klv.focused) window.removeEventListener('focus', klv.focused);
    if (klv.blurred) window.removeEventListener('blur', klv.blurred);
    var page = klv.page();
    page.requestEnd = null;
    // The last write, then the end: it does not wait for a storage that
    // never answers.
    var answered = false;
    var last = klv.persist('end').then(function() { answered = true; });
    var patience = new Promise(function(done) { setTimeout(done, 5000); });
    Promise.race([last, patience]).then(function() {
      if (!answered) klv.noStorage('the browser\'s storage did not answer');
      if (klv.onHidden) document.removeEventListener('visibilitychange', klv.onHidden);
      if (klv.onPageHide) window.removeEventListener('pagehide', klv.onPageHide);
      page.ended(code, klv.figures);
    });
  }
});
