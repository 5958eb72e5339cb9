// A tab's cookies: those its sites' scripts write become observations as
// the Set-Cookie headers of its responses do (values stripped, as a value
// never leaves the extension), and the host's verdict is carried out in the
// browser's cookie store.
import { api } from './browser.js';

// Hosts remembered a page, and cookies reported of it, at most.
const MAX_HOSTS = 500;
export const MAX_COOKIES = 100;

const bare = (domain) => (domain ?? '').replace(/^\./, '').toLowerCase();

// A host may write a cookie for its own domain and the domains above it.
function domainMatches(host, domain) {
    return host === domain || host.endsWith(`.${domain}`);
}

export function noteHost(load, url) {
    try {
        if (load.hosts.size < MAX_HOSTS)
            load.hosts.add(new URL(url).hostname.toLowerCase());
    } catch {
        // No URL: nothing of the page's.
    }
}

// A Set-Cookie header without its value.
export function withoutValue(header) {
    return header.replace(/^([^=;]*)=[^;]*/, '$1=');
}

// The cookie as the header that would set it, without its value, and as
// set by the first of the page's hosts that may write it; none when no host
// of the page may.
export function scriptCookie(load, cookie) {
    const domain = bare(cookie.domain);
    const host = [...load.hosts].find((h) => domainMatches(h, domain));
    if (!host)
        return null;
    const attributes = [cookie.hostOnly ? null : `Domain=${domain}`, `Path=${cookie.path}`, cookie.secure ? 'Secure' : null];
    return {
        url: `${cookie.secure ? 'https' : 'http'}://${host}${cookie.path}`,
        header: [`${cookie.name}=`, ...attributes.filter(Boolean)].join('; '),
    };
}

// Removes each cookie the host named, in whichever store holds it.
export async function removeCookies(named) {
    for (const { name, domain, path } of named ?? []) {
        let stored = [];
        try {
            stored = await api.cookies.getAll({ name, domain });
        } catch {
            continue;
        }
        for (const cookie of stored.filter((c) => bare(c.domain) === domain && c.path === path)) {
            const url = `${cookie.secure ? 'https' : 'http'}://${bare(cookie.domain)}${cookie.path}`;
            await api.cookies.remove({ url, name, storeId: cookie.storeId }).catch(() => {});
        }
    }
}
