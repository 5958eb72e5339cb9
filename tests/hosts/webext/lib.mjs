// What the extension's browser tests share: a private work directory and
// environment, the demo web, and the comparison with `pellucin check --json`.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const [hostProgram, pellucin, sourceDir, screenshots, browserName = 'chromium'] = process.argv.slice(2);
export const extension = join(sourceDir, 'hosts/webext/extension');
export const work = mkdtempSync(join(tmpdir(), 'pellucin-webext-'));
export const env = {
    ...process.env, XDG_CONFIG_HOME: `${work}/config`, XDG_DATA_HOME: `${work}/data`, XDG_CACHE_HOME: `${work}/cache`,
    // LeakSanitizer cannot watch the host once the browser has it.
    ASAN_OPTIONS: 'detect_leaks=0',
};
export const failures = [];
export const fail = (message) => { failures.push(message); console.log(`FAIL: ${message}`); };
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function serveDemoWeb() {
    const web = spawn(pellucin, ['demo', '--serve', '--data-dir', `${work}/web`], { env });
    let text = '';
    web.stdout.on('data', (chunk) => { text += chunk; });
    for (let i = 0; i < 200 && !/^Visit them/m.test(text); ++i)
        await sleep(100);
    const pages = [...text.matchAll(/^ {2}(http:\/\/\S+) {2}\((.*)\)$/gm)].map((m) => ({ url: m[1], what: m[2] }));
    const resolve = (text.match(/^Visit them with these options:(.*)$/m)?.[1] ?? '').trim().split(/\s+/).filter((w) => w !== '--resolve');
    return { web, pages, resolve };
}

const KEYS = ['url', 'location', 'verdict', 'policy', 'match', 'mismatches', 'embedded', 'discoveredBy', 'cp', 'truncated'];

// Storage gives an object's keys back in its own order.
function canonical(value) {
    if (Array.isArray(value))
        return `[${value.map(canonical).join(',')}]`;
    if (value && typeof value === 'object')
        return `{${Object.keys(value).sort().map((key) => `${JSON.stringify(key)}:${canonical(value[key])}`).join(',')}}`;
    return JSON.stringify(value);
}

// The browser also sees the cookies that a page's images set, which the cli
// host, loading no images, does not: its cookies must all be there, and a
// cookie it never saw may only add the cookie variant.
export function compare(url, got, expected) {
    if (!got || got.error) {
        fail(`${url}: no verdict in storage.session: ${got?.error}`);
        return;
    }
    for (const key of KEYS) {
        if (canonical(got[key]) !== canonical(expected[key]))
            fail(`${url}: ${key} is ${canonical(got[key])}, pellucin check says ${canonical(expected[key])}`);
    }
    const cookie = (c) => `${c.name} ${c.domain} ${c.path} ${c.action} ${c.blocked}`;
    const seen = new Set(got.cookies.map(cookie));
    const unseen = expected.cookies.map(cookie).filter((c) => !seen.has(c));
    if (unseen.length)
        fail(`${url}: the browser's check lacks the cookies ${unseen}`);
    const more = got.cookies.length > expected.cookies.length;
    const sameState = got.indicator === expected.indicator || (more && got.indicator === `${expected.indicator}Cookie`);
    if (!sameState)
        fail(`${url}: indicator ${got.indicator}, pellucin check says ${expected.indicator}`);
    if (got.indicator === expected.indicator && got.tooltip !== expected.tooltip)
        fail(`${url}: tooltip "${got.tooltip}", pellucin check says "${expected.tooltip}"`);
    return more;
}

export function cliCheck(url, resolve) {
    const args = ['check', url, '--json', '--data-dir', `${work}/cli`, ...resolve.flatMap((entry) => ['--resolve', entry])];
    return JSON.parse(execFileSync(pellucin, args, { env, encoding: 'utf8' }));
}

// The tab's stored result once it is that of `url` and passes `accept`.
export async function storedResult(worker, tabId, url, accept = () => true) {
    for (let i = 0; i < 600; ++i) {
        const stored = await worker.evaluate((key) => chrome.storage.session.get(key).then((all) => all[key]), `tab-${tabId}`);
        if (stored && stored.url === url && accept(stored))
            return stored;
        await sleep(100);
    }
    return null;
}
