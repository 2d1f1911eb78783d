window.parent.postMessage(typeof window.webkitSpeechRecognition, '*');
