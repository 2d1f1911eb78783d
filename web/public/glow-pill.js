// The status pill: the shell hands it the run's state, and Stop asks the shell to end the run.
(function () {
  'use strict';

  var LOOKS = {
    waiting: { text: 'Korvi is paused, waiting for you', hint: 'Resume in Korvi' },
    running: { text: 'Korvi is using your computer', hint: 'Esc pauses' },
  };

  // Called by the shell through a script evaluation. Only the exact word "waiting" pauses.
  window.korviGlowState = function (state) {
    var waiting = state === 'waiting';
    var look = waiting ? LOOKS.waiting : LOOKS.running;
    document.getElementById('pill-text').textContent = look.text;
    document.getElementById('pill-hint').textContent = look.hint;
    document.body.classList.toggle('waiting', waiting);
  };

  // The shell's script bridge; absent when the page is opened in an ordinary browser.
  function bridge() {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var korvi = handlers && handlers.korvi;
    return korvi && typeof korvi.postMessage === 'function' ? korvi : null;
  }

  document.getElementById('pill-stop').addEventListener('click', function () {
    var korvi = bridge();
    if (!korvi) return;
    try {
      var reply = korvi.postMessage({ cmd: 'glow_stop', args: {} });
      if (reply && typeof reply.catch === 'function') reply.catch(function () {});
    } catch (e) {
      // The reply is not awaited and errors are not shown.
    }
  });
})();
