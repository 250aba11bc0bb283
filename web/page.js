"use strict";
// The page around the show: it makes a fresh instance of the program for
// every run (the show's state starts from scratch each time), gives it the
// page's elements, and reports what the show does in window.kelvarin for
// anyone watching (the tests read it). The page's scripts, styles and the
// sound node's worklet are files of the page's own host, so a host that
// allows only those (script-src 'self' 'wasm-unsafe-eval'; style-src 'self')
// shows it; anything its policy refuses all the same is said on the page.
(function() {
  var element = function(id) { return document.getElementById(id); };
  var stage = element('stage'), notice = element('notice'), noticeText = element('notice-text');
  var again = element('again'), dialog = element('dialog'), controls = element('controls'), note = element('note');
  var report = window.kelvarin = {state: 'loading', exitCode: null, message: '', note: '', frames: []};
  var current = null;  // the running show's page object

  // What the host's content policy refused, in words, at the top of the
  // page (and in window.kelvarin.refused for the tests).
  report.refused = [];
  document.addEventListener('securitypolicyviolation', function(event) {
    var what = event.blockedURI || 'inline code';
    report.refused.push(event.effectiveDirective + ' ' + what);
    note.textContent = 'this host\'s content policy refused ' + what + ' (' + event.effectiveDirective +
                       '): the show may not play or sound';
    note.hidden = false;
  });

  // On full screen the picture asks for landscape where the browser lets
  // a page turn the screen (phones); elsewhere it takes the whole width.
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) {
      stage.requestFullscreen().then(function() {
        if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
      }).catch(function() {});
    }
  }
  element('full-screen').onclick = function() { toggleFullScreen(); stage.focus(); };
  element('end').onclick = function() { if (current && current.requestEnd) current.requestEnd(); };

  // A tap or click on the picture shows the buttons for four seconds.
  var asleep = 0;
  stage.addEventListener('pointerdown', function(event) {
    if (controls.contains(event.target)) return;
    controls.classList.add('awake');
    clearTimeout(asleep);
    asleep = setTimeout(function() { controls.classList.remove('awake'); }, 4000);
  });

  // The dialog at its own size where it fits, else scaled down whole, with
  // a margin, so that every control stays on the screen. Where that would
  // make its text smaller than 14 px (a phone), it is laid out anew
  // instead: the same controls in rows a finger can hit (page.css,
  // #dialog.compact), the whole width of the screen, scrolling if it must.
  var smallestText = 14;
  function fitDialog() {
    if (!dialog.classList.contains('shown')) return;
    dialog.classList.remove('compact');
    dialog.style.transform = '';
    var margin = 8;
    var scale = Math.min(1, (window.innerWidth - 2 * margin) / dialog.offsetWidth,
                         (window.innerHeight - 2 * margin) / dialog.offsetHeight);
    var textPixels = parseFloat(getComputedStyle(dialog).fontSize) * scale;
    if (textPixels < smallestText) {
      dialog.classList.add('compact');
      return;
    }
    dialog.style.transform = 'translate(-50%, -50%) scale(' + scale + ')';
  }
  window.addEventListener('resize', fitDialog);

  var noteTimer = 0;
  function leaveThePicture() {
    clearTimeout(noteTimer);
    noteTimer = setTimeout(function() { if (report.state === 'playing') note.hidden = true; }, 5000);
  }

  function run() {
    report.state = 'loading';
    report.exitCode = null;
    report.message = '';
    report.startupMs = null;
    report.frames = [];
    report.note = '';
    clearTimeout(noteTimer);
    note.hidden = true;
    noticeText.textContent = 'loading...';
    notice.hidden = false;
    again.hidden = true;
    var page = {
      dialog: element('dialog'),
      stage: stage,
      canvas: element('screen'),
      toggleFullScreen: toggleFullScreen,
      fitDialog: fitDialog,
      // Said once per run, at the top of the page: why nothing is stored.
      // Over the picture it stays 5 s (from the start of the show, when it
      // came before); the end screen shows it again.
      note: function(text) {
        report.note = text;
        note.textContent = text;
        note.hidden = false;
        if (report.state === 'playing') leaveThePicture();
      },
      status: function(state) {
        report.state = state;
        notice.hidden = state !== 'loading';
        if (state === 'playing' && !note.hidden) leaveThePicture();
      },
      message: function(text) { report.message = text; },
      ended: function(code, figures) {
        current = null;
        controls.classList.remove('awake');
        if (document.fullscreenElement) document.exitFullscreen();
        stage.classList.remove('shown');
        report.state = 'ended';
        report.exitCode = code;
        noticeText.textContent = report.message || 'the end';
        clearTimeout(noteTimer);
        if (report.note) {
          note.textContent = report.note;
          note.hidden = false;
        }
        notice.hidden = false;
        again.hidden = false;
        again.focus();
      }
    };
    current = page;
    var program = null;
    // Each presented frame: page time, demo clock, scene.
    var firstSceneFrameAt = 0;
    var onFrame = function(now) {
      var scene = program._klvDrivenScene();
      report.frames.push([now, program._klvDemoClockMs(), scene]);
      if (!firstSceneFrameAt && scene >= 0) firstSceneFrameAt = now;
    };
    createKelvarin({klvPage: page, klvOnFrame: onFrame}).then(function(instance) {
      program = instance;
      report.demoClockMs = function() { return program._klvDemoClockMs(); };
      report.scene = function() { return program._klvDrivenScene(); };
      report.musicFromCache = function() { return program._klvMusicFromCache() === 1; };
      // Each write to storage: why (files, hidden, closed, end), when, whether it held.
      report.saves = function() { return program.klvFigures().saves.slice(); };
      // The sound node's worklet source, for checking its resampling offline.
      report.processorSource = function() { return program.klvProcessorSource; };
      report.sound = function() {
        var s = program.klvFigures().sound;
        return s ? {processor: s.processor, contextRate: s.contextRate, rate: s.rate, state: s.state()} : null;
      };
      // From "ok" to the first frame of the first scene (the texture
      // script shows frames of its own before).
      report.startupMs = function() {
        return firstSceneFrameAt ? firstSceneFrameAt - program.klvFigures().dialogEndedAt : null;
      };
      program.callMain([]);
    }, function(error) {
      noticeText.textContent = report.refused.length ?
        'the show cannot run here: this host\'s content policy refused ' + report.refused.join(', ') :
        'the show cannot run in this browser: ' + error;
    });
  }
  again.onclick = run;
  // Opened from the disk, the browser gives the page's scripts no access to
  // its other files (the program's WebAssembly): say how to serve it.
  if (location.protocol === 'file:') {
    report.state = 'unserved';
    noticeText.textContent = 'This page must be served, not opened as a file. In the folder that holds it, run ' +
      '"python3 -m http.server --bind 127.0.0.1 8000" and open http://localhost:8000/';
    return;
  }
  // After one visit the page plays without a network, and installs as an
  // app (offline.js keeps a copy of this build; manifest.webmanifest).
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('offline.js').catch(function(error) {
      console.log('kelvarin: no offline copy (' + error + ')');
    });
  }
  run();
})();
