// The extension's cookies in headless Chromium, as gtk.cookies checks the
// desktop's: on the shop's cookie page (basket from its Set-Cookie, seen
// from its script, both covered by its matching policy; tracker from an
// advertiser's image, whose policy does not match), what each cookie choice
// leaves in the browser's cookie store (read over CDP) once the page was
// judged and stays there; under "never" the browser itself refuses them,
// so the page's script reads none back.
//
// Chromium itself refuses a cookie that a cross-site image sets without
// "SameSite=None" (which needs https), so the advertiser's cookie is put
// in the store first, as an earlier visit would have left it; the image's
// Set-Cookie still reaches the check, which names it for removal.
//
// Usage: node cookies-test.mjs PELLUCIN_HOST PELLUCIN SOURCE_DIR SCREENSHOT_DIR
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { launchWithExtension } from './chromium.mjs';
import { env, fail, failures, pellucin, serveDemoWeb, sleep, storedResult, work } from './lib.mjs';

const CASES = [
    { settings: ['mode always'], kept: ['basket', 'seen', 'tracker'] },
    { settings: ['mode match'], kept: ['basket', 'seen'] },
    { settings: ['site http://ads.example/ always'], kept: ['basket', 'seen', 'tracker'] },
    { settings: ['mode always', 'site http://ads.example/ never'], kept: ['basket', 'seen'], refusedSite: 'http://ads.example/' },
    // The script's cookie is the shop's too: refused with the page's own.
    { settings: ['custom deny allow'], kept: ['tracker'] },
    // Nothing is written, so the script's cookie is never seen.
    { settings: ['mode never'], kept: [], title: 'Cookies: none', refused: true },
];

async function newTab(browser, worker) {
    const tab = await browser.newPage();
    const tabId = await worker.evaluate(() => chrome.tabs.query({ active: true, lastFocusedWindow: true }).then(([t]) => t.id));
    return { tab, tabId };
}

async function plantTracker(browser) {
    const session = await browser.target().createCDPSession();
    await session.send('Storage.setCookies', { cookies: [{ name: 'tracker', value: '1', domain: '.ads.example', path: '/' }] });
    await session.detach();
}

// Whether the browser's own setting refuses the page's cookies, once the
// extension has had the user's choice from its host.
async function refusing(worker, url, tries = 100) {
    for (let i = 0; i < tries; ++i) {
        const { setting } = await worker.evaluate((primaryUrl) => chrome.contentSettings.cookies.get({ primaryUrl }), url);
        if (setting === 'block')
            return true;
        await sleep(100);
    }
    return false;
}

async function storedNames(browser) {
    const session = await browser.target().createCDPSession();
    const { cookies } = await session.send('Storage.getCookies');
    await session.detach();
    return cookies.map((c) => c.name).sort().join(',');
}

// The store once it holds what is expected, and still a moment later; or
// what it held last.
async function settledNames(browser, expected) {
    let names = '';
    for (let i = 0; i < 100 && names !== expected; ++i) {
        await sleep(100);
        names = await storedNames(browser);
    }
    await sleep(1500);
    return storedNames(browser);
}

let demo;
try {
    demo = await serveDemoWeb();
    const page = demo.pages.find((p) => p.url.endsWith('/cookies.html'))?.url;
    if (!page)
        throw new Error(`the demo web has no cookie page: ${JSON.stringify(demo.pages)}`);
    const rules = demo.resolve.map((entry) => `MAP ${entry.split(':')[0]} 127.0.0.1`);
    for (const [index, { settings, kept, title, refused, refusedSite }] of CASES.entries()) {
        const where = `${work}/case-${index}`;
        const caseEnv = { ...env, XDG_CONFIG_HOME: `${where}/config`, XDG_DATA_HOME: `${where}/data`, XDG_CACHE_HOME: `${where}/cache` };
        for (const command of settings)
            execFileSync(pellucin, ['cookies', ...command.split(' ')], { env: caseEnv });
        const { browser, worker } = await launchWithExtension(rules, { profile: `${where}/profile`, browserEnv: caseEnv });
        const { tab, tabId } = await newTab(browser, worker);
        try {
            await plantTracker(browser);
            const refusedBy = refusedSite ?? (refused ? page : null);
            if (refusedBy && !(await refusing(worker, refusedBy)))
                fail(`cookies ${settings.join('; ')}: the browser's cookie setting does not refuse the cookies of ${refusedBy}`);
            if (refusedSite && await refusing(worker, page, 1))
                fail(`cookies ${settings.join('; ')}: the browser refuses the page's own cookies too`);
            await tab.goto(page, { waitUntil: 'load', timeout: 60000 });
            const result = await storedResult(worker, tabId, page);
            const names = await settledNames(browser, kept.join(','));
            if (names !== kept.join(','))
                fail(`cookies ${settings.join('; ')}: the store keeps [${names}], not [${kept}]`);
            if (!result || result.error)
                fail(`cookies ${settings.join('; ')}: no verdict: ${result?.error}`);
            else if (!refused && !result.cookies.some((c) => c.name === 'seen'))
                fail(`cookies ${settings.join('; ')}: the script's cookie was not observed: ${JSON.stringify(result.cookies)}`);
            else if (new Set(result.cookies.map((c) => c.name)).size !== result.cookies.length)
                fail(`cookies ${settings.join('; ')}: a cookie is observed twice: ${JSON.stringify(result.cookies)}`);
            if (title && (await tab.title()) !== title)
                fail(`cookies ${settings.join('; ')}: the page's script reads "${await tab.title()}", not "${title}"`);
        } finally {
            await browser.close().catch(() => {});
        }
    }
    console.log(`${CASES.length} cookie choices carried out in the browser's store`);
} catch (error) {
    fail(String(error?.stack ?? error));
} finally {
    demo?.web.kill();
    rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? 'FAILED' : 'passed');
process.exit(failures.length ? 1 : 0);
