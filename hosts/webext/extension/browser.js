// What differs between Chromium and Firefox, and only that.
export const api = globalThis.browser ?? globalThis.chrome;

export const isFirefox = typeof api.runtime.getBrowserInfo === 'function';

// Chromium hands Set-Cookie to webRequest listeners only with
// "extraHeaders"; Firefox refuses the word and hands it anyway.
export const responseHeaderOptions = isFirefox ? ['responseHeaders'] : ['responseHeaders', 'extraHeaders'];

// Firefox may hand a page's responses to webRequest listeners after
// webNavigation said the page completed: a check waits for its main
// response and until they have been quiet a moment, at most a few seconds
// (a page restored from memory brings none).
export const responseWait = isFirefox ? { quietMs: 500, atMostMs: 3000 } : { quietMs: 0, atMostMs: 0 };

// How a person adds the host, told when it cannot be reached.
export const installCommand = isFirefox ? 'pellucin-host --install firefox' : 'pellucin-host --install chromium';

// The user's refusals that the browser carries out itself, before any
// cookie is set. Chromium's content settings take a site at a time (a
// cookie's site is its primary URL). Firefox's `privacy` has one setting
// for every site: a site refused there has its cookies removed once the
// host names them, as every other refusal.
const CHROMIUM_SETTING = { always: 'allow', session: 'session_only', never: 'block' };

export async function applyCookieRules({ never, sites }) {
    if (isFirefox) {
        const config = api.privacy?.websites?.cookieConfig;
        if (never)
            await config?.set({ value: { behavior: 'reject_all' } });
        else
            await config?.clear({});
        return;
    }
    const cookies = api.contentSettings.cookies;
    await cookies.clear({});
    if (never)
        await cookies.set({ primaryPattern: '<all_urls>', setting: 'block' });
    for (const { site, choice } of sites) {
        // An address has no subdomains; the pattern takes it as it is.
        const host = /^[\d.]+$/.test(site) ? site : site.includes(':') ? `[${site}]` : `*.${site}`;
        await cookies.set({ primaryPattern: `*://${host}/*`, setting: CHROMIUM_SETTING[choice] }).catch(() => {});
    }
}

// A sound of the indicator's (the settings allowed it). A service worker
// cannot play one: Chromium plays it in an offscreen document, Firefox on
// its background page.
export async function playSound(number) {
    const file = `sound-${Number(number)}.wav`;
    if (isFirefox) {
        new Audio(api.runtime.getURL(`sounds/${file}`)).play().catch(() => {});
        return;
    }
    await offscreenDocument();
    await api.runtime.sendMessage({ type: 'play-sound', file }).catch(() => {});
}

let offscreen = null;

// One making at a time; once made, the document stays.
function offscreenDocument() {
    offscreen ??= api.offscreen.hasDocument()
        .then((has) => has || api.offscreen.createDocument({
            url: 'offscreen.html', reasons: ['AUDIO_PLAYBACK'], justification: 'The indicator\'s sounds, when the settings allow them.',
        }))
        .catch(() => {})
        .finally(() => { offscreen = null; });
    return offscreen;
}
