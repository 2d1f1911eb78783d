// Uses the page's speech-recognition object the way the app's Talk does for one built-in turn,
// and reports on the console what the test checks.
const log = (text) => console.log(`speech: ${text}`);
log(`constructors ${typeof window.webkitSpeechRecognition} ${window.SpeechRecognition === window.webkitSpeechRecognition}`);

// Spoken replies start without a click.
const audio = new AudioContext();
audio.resume().then(
  () => log(`audio ${audio.state}`),
  (e) => log(`audio refused ${e.name}`),
);

// Frames inside the page get no recogniser.
window.addEventListener('message', (e) => log(`frame sees recognition ${e.data}`));
const frame = document.createElement('iframe');
frame.src = '/assets/frame.html';
document.body ? document.body.append(frame) : addEventListener('DOMContentLoaded', () => document.body.append(frame));

const recognition = new window.webkitSpeechRecognition();
recognition.lang = 'en-US';
recognition.continuous = false;
recognition.interimResults = true;
let interim = 0;
recognition.onaudiostart = () => log('listening');
recognition.onresult = (e) => {
  const result = e.results[e.resultIndex];
  if (result.isFinal) log(`final ${result[0].transcript}`);
  else { interim += 1; log(`interim ${result[0].transcript}`); }
};
recognition.onerror = (e) => log(`error ${e.error}`);
recognition.onend = () => log(`end after ${interim > 0 ? 'interim results' : 'no interim results'}`);
recognition.start();
