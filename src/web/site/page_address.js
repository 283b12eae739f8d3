// The key script a page is given, from its address or a file of the site's
// own: what the show must see byte for byte.

// A value of the address as its bytes: URLSearchParams would make bytes
// that are not UTF-8 into U+FFFD, and the show must see them as they are.
function laamaPercentDecoded(text) {
  const bytes = new TextEncoder().encode(text.replaceAll('+', ' '));
  const decoded = new Uint8Array(bytes.length);
  let length = 0;
  const hex = (byte) => (byte >= 0x30 && byte <= 0x39) || ((byte | 0x20) >= 0x61 && (byte | 0x20) <= 0x66);
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] === 0x25 && hex(bytes[i + 1]) && hex(bytes[i + 2])) {
      decoded[length++] = parseInt(String.fromCharCode(bytes[i + 1], bytes[i + 2]), 16);
      i += 2;
    } else {
      decoded[length++] = bytes[i];
    }
  }
  return decoded.subarray(0, length);
}
function laamaAddressValue(text, name) {
  for (const pair of text.split('&')) {
    const equals = pair.indexOf('=');
    if (new TextDecoder().decode(laamaPercentDecoded(equals < 0 ? pair : pair.slice(0, equals))) === name) {
      return laamaPercentDecoded(equals < 0 ? '' : pair.slice(equals + 1));
    }
  }
  return null;
}

// The key script, as its bytes and the name its messages give it: in
// keys= after the # (no server sees it) or in the query, or in a file of
// the site's own named by keysfile=, for a script whose encoding would
// not fit in an address (browsers cut them at 2 MiB); null for none.
async function laamaKeyScript() {
  for (const place of [location.hash.slice(1), location.search.slice(1)]) {
    const keys = laamaAddressValue(place, 'keys');
    if (keys !== null) return { bytes: keys, name: 'keys' };
  }
  const file = new URLSearchParams(location.search).get('keysfile');
  if (file === null) return null;
  const address = new URL(file, location.href);
  if (address.origin !== location.origin) throw new Error(`${file}: a key script must come from this site`);
  let response;
  try {
    response = await fetch(address);
  } catch (error) {
    throw new Error(`${file}: cannot read the key script: ${error.message}`);
  }
  if (!response.ok) throw new Error(`${file}: cannot read the key script: HTTP ${response.status}`);
  return { bytes: new Uint8Array(await response.arrayBuffer()), name: file };
}
