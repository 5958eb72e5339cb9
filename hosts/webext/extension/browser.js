// What differs between Chromium and Firefox, and only that.
export const api = globalThis.browser ?? globalThis.chrome;

export const isFirefox = typeof api.runtime.getBrowserInfo === 'function';

// Chromium hands Set-Cookie to webRequest listeners only with
// "extraHeaders"; Firefox refuses the word and hands it anyway.
export const responseHeaderOptions = isFirefox ? ['responseHeaders'] : ['responseHeaders', 'extraHeaders'];

// How a person adds the host, told when it cannot be reached.
export const installCommand = isFirefox ? 'pellucin-host --install firefox' : 'pellucin-host --install chromium';

// Firefox lets an extension hold a request until it has decided; Chromium
// holds form posts only in the page, where form.submit() passes unseen.
export const holdsPostsAtNetwork = isFirefox;
