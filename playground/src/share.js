// A program in the address's fragment: "#code=" and its UTF-8 text
// compressed by raw deflate, in base64url (the browser's own
// CompressionStream, so nothing is sent anywhere and no library is needed).
// A link is data from anyone: what it holds is only ever read as text.

const prefix = 'code=';
// A link decompresses to at most this much: a few bytes of deflate can
// stand for gigabytes.
export const mostBytes = 16 << 20;

function toBase64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('the link holds characters that base64url has not');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((text.length + 3) % 4));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function encode(text) {
  const stream = new Blob([new TextEncoder().encode(text)]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return prefix + toBase64url(new Uint8Array(await new Response(stream).arrayBuffer()));
}

// The program of a fragment (without its '#'), null for a fragment that
// holds none; throws with a reason for one that cannot be read.
export async function decode(fragment) {
  if (!fragment.startsWith(prefix)) return null;
  const bytes = fromBase64url(fragment.slice(prefix.length));
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    let step;
    try {
      step = await reader.read();
    } catch (e) {
      throw new Error('the link\u2019s program is damaged');
    }
    if (step.done) break;
    size += step.value.length;
    if (size > mostBytes) {
      reader.cancel();
      throw new Error('the link\u2019s program is larger than ' + (mostBytes >> 20) + ' MB');
    }
    parts.push(step.value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const p of parts) { all.set(p, at); at += p.length; }
  return new TextDecoder().decode(all);
}
