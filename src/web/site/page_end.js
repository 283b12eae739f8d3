// The last line of laama.js: a file cut short anywhere lacks it.
window.laamaComplete = true;
