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

  // Asks the shell for `glow_stop` without awaiting the reply. The shell's relay answers a
  // cancelable ping in the app's own windows; where nothing answers and no message handler is
  // visible either (an ordinary browser), the click does nothing.
  function stop() {
    if (!window.dispatchEvent(new CustomEvent('korvi-ping', { cancelable: true }))) {
      var detail = JSON.stringify({ id: 0, cmd: 'glow_stop', args: {} });
      window.dispatchEvent(new CustomEvent('korvi-invoke', { detail: detail }));
      return;
    }
    var handlers = window.webkit && window.webkit.messageHandlers;
    var korvi = handlers && handlers.korvi;
    if (!korvi || typeof korvi.postMessage !== 'function') return;
    try {
      var reply = korvi.postMessage({ cmd: 'glow_stop', args: {} });
      if (reply && typeof reply.catch === 'function') reply.catch(function () {});
    } catch (e) {
      // Errors are not shown.
    }
  }

  document.getElementById('pill-stop').addEventListener('click', stop);
})();
