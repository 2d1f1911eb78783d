// A frame inside the page: it must find no way to the shell of its own.
const handler = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvi);
const relay = !window.dispatchEvent(new CustomEvent('korvi-ping', { cancelable: true }));
parent.postMessage(`${handler}/${relay}`, '*');
