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

  // The shell's relay answers a cancelable ping; it is absent in an ordinary browser.
  function inShell() {
    return !window.dispatchEvent(new CustomEvent('korvi-ping', { cancelable: true }));
  }

  document.getElementById('pill-stop').addEventListener('click', function () {
    if (!inShell()) return;
    // The reply is not awaited and errors are not shown.
    var detail = JSON.stringify({ id: 0, cmd: 'glow_stop', args: {} });
    window.dispatchEvent(new CustomEvent('korvi-invoke', { detail: detail }));
  });
})();
