// The page's side of the web backend (src/platform/web/internal.h declares
// these imports). It owns the page's elements that the show uses - the
// dialog form, the stage with its canvas, the message line - the sound
// node, the cache directory's storage and the program's pauses. The page
// (web/index.html) passes its elements as Module.klvPage.

mergeInto(LibraryManager.library, {
  $klv__deps: ['$FS', '$IDBFS'],
  $klv__postset: 'addOnPreRun(function() { klv.mountStorage(); });\n' +
                 'Module["klvFigures"] = function() { return klv.figures; };',
  $klv: {
    resume: null,        // ends the current pause of the program
    timer: 0,
    channel: null,       // a zero-delay turn of the event loop
    input: [],           // PageInput codes for the user-interface thread
    clicks: [],          // dialog control indices, oldest first
    controls: [],        // the form's input or button element of each control
    context2d: null,
    storageReady: false,
    persisting: null,    // the running write to storage, a promise
    figures: {dialogEndedAt: 0, firstFrameAt: 0},
    audio: {context: null, primed: null, node: null, processor: null, played: 0, generation: 0, queue: []},
    // The dialog's control kinds as klvDialogControl receives them: the
    // numbers of ControlKind in src/platform/win.h, in its order (the test
    // web.control_kinds_agree holds the two together).
    controlKind: {PushButton: 0, GroupBox: 1, AutoRadioButton: 2, AutoCheckBox: 3},

    page: function() { return Module['klvPage']; },

    // Ends a pause of the program early: input, a sound report.
    wake: function() {
      if (klv.resume) klv.resume();
    },

    queueInput: function(code) {
      klv.input.push(code);
      klv.wake();
    },

    // The cache directory /kelvarin lives in the browser's IndexedDB; its
    // files are read into memory before main runs and written back by
    // klvPersistFiles. Without storage (a private window) it stays in memory.
    mountStorage: function() {
      FS.mkdir('/kelvarin');
      try {
        FS.mount(IDBFS, {}, '/kelvarin');
      } catch (e) {
        err('kelvarin: no browser storage for the cache files: ' + e);
        return;
      }
      addRunDependency('klv-storage');
      FS.syncfs(true, function(error) {
        if (error) err('kelvarin: cannot read the stored cache files: ' + error);
        klv.storageReady = !error;
        removeRunDependency('klv-storage');
      });
    },

    persist: function() {
      if (!klv.storageReady) return Promise.resolve();
      var previous = klv.persisting || Promise.resolve();
      klv.persisting = previous.then(function() {
        return new Promise(function(done) {
          FS.syncfs(false, function(error) {
            if (error) err('kelvarin: cannot store the cache files: ' + error);
            done();
          });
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
    processorSource: [
      'class KelvarinRing extends AudioWorkletProcessor {',
      '  constructor() {',
      '    super();',
      '    this.chunks = []; this.at = 0; this.step = 1; this.played = 0; this.generation = 0; this.sinceReport = 0;',
      '    this.port.onmessage = (e) => {',
      '      const m = e.data;',
      '      if (m.step) this.step = m.step;',
      '      if (m.reset) { this.chunks = []; this.at = 0; this.played = 0; this.generation = m.generation; }',
      '      if (m.chunk && m.generation === this.generation) this.chunks.push(m.chunk);',
      '    };',
      '  }',
      '  process(inputs, outputs) {',
      '    const left = outputs[0][0], right = outputs[0][1] || left;',
      '    for (let i = 0; i < left.length; i++) {',
      '      const c = this.chunks[0];',
      '      if (!c) { left[i] = 0; right[i] = 0; continue; }',
      '      const f = Math.floor(this.at);',
      '      left[i] = c[2 * f] / 32768; right[i] = c[2 * f + 1] / 32768;',
      '      this.at += this.step;',
      '      while (this.chunks.length && this.at >= this.chunks[0].length / 2) {',
      '        this.at -= this.chunks[0].length / 2; this.played += this.chunks[0].length / 2; this.chunks.shift();',
      '      }',
      '    }',
      '    this.sinceReport += left.length;',
      '    if (this.sinceReport >= 128) {',
      '      this.sinceReport = 0;',
      '      this.port.postMessage({generation: this.generation, played: this.played + Math.floor(this.at)});',
      '    }',
      '    return true;',
      '  }',
      '}',
      'registerProcessor("kelvarin-ring", KelvarinRing);'
    ].join('\n'),

    // The same queue for a ScriptProcessor, on the page's thread.
    scriptProcessor: function(context) {
      var a = klv.audio;
      var node = context.createScriptProcessor(2048, 0, 2);
      var at = 0;
      a.playedWhole = 0;
      node.onaudioprocess = function(event) {
        var left = event.outputBuffer.getChannelData(0), right = event.outputBuffer.getChannelData(1);
        for (var i = 0; i < left.length; i++) {
          var c = a.queue[0];
          if (!c) { left[i] = 0; right[i] = 0; continue; }
          var f = Math.floor(at);
          left[i] = c[2 * f] / 32768;
          right[i] = c[2 * f + 1] / 32768;
          at += a.step;
          while (a.queue.length && at >= a.queue[0].length / 2) {
            at -= a.queue[0].length / 2;
            a.playedWhole += a.queue[0].length / 2;
            a.queue.shift();
          }
        }
        a.played = a.playedWhole + Math.floor(at);
        klv.wake();
      };
      a.resetProcessor = function() { a.queue = []; at = 0; a.playedWhole = 0; a.played = 0; };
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
          var url = URL.createObjectURL(new Blob([klv.processorSource], {type: 'application/javascript'}));
          return context.audioWorklet.addModule(url).then(function() {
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

  klvPersistFiles__deps: ['$klv'],
  klvPersistFiles: function() { klv.persist(); },

  klvAudioOpen__deps: ['$klv'],
  klvAudioOpen: function(rate) {
    return Asyncify.handleAsync(function() { return klv.openAudio(rate); });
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
    else a.queue.push(chunk);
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
    klv.persist().then(function() { klv.page().ended(code, klv.figures); });
  }
});
