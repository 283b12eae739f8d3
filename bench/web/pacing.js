// After page.js: the page measures its pacing instead of running the show.
Module.onRuntimeInitialized = () => Module.ccall('laama_measure_pacing', null, [], [], { async: true });
