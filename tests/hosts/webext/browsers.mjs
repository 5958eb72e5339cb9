// The two browsers the extension's tests drive, each started headless with
// the extension in a temporary profile and the demo web's named hosts
// reaching the loopback web. A launched browser gives its puppeteer
// `browser`, `name`, `run` (a function evaluated with the extension's API,
// `api`, as its first argument), `openPage` (an extension page in a new tab),
// `installHost` (the native host's manifest where this browser reads it) and
// the text of the command the extension tells a person to install it with.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { launchWithExtension } from './chromium.mjs';
import { env, extension, hostProgram, sleep, work } from './lib.mjs';

const manifest = JSON.parse(readFileSync(join(extension, 'manifest.json'), 'utf8'));

// The function runs in the extension's context, which has no closure of
// ours: it travels as text.
const withApi = (fn) => new Function('args', `const api = globalThis.browser ?? globalThis.chrome; return (${fn})(api, ...args);`);

async function launchChromium(hosts) {
    const { browser, worker, id, profile } = await launchWithExtension(hosts.map((host) => `MAP ${host} 127.0.0.1`), { withHost: false });
    const base = `chrome-extension://${id}/`;
    return {
        browser, name: 'chromium', base, installCommand: 'pellucin-host --install chromium',
        run: (fn, ...args) => worker.evaluate(withApi(fn), args),
        openPage: async (path) => {
            const page = await browser.newPage();
            await page.goto(base + path);
            return page;
        },
        installHost: () => {
            const said = execFileSync(hostProgram, ['--install', 'chromium', '--user-data-dir', profile], { env, encoding: 'utf8' });
            const written = JSON.parse(readFileSync(join(profile, 'NativeMessagingHosts/com.corvane.pellucin.json'), 'utf8'));
            return { said, allowed: written.allowed_origins, expected: [base] };
        },
    };
}

// Firefox's remote agent loses track of a navigation to an extension page
// (puppeteer's goto never settles): it is asked, and the page's own location
// says when it arrived.
async function arrive(page, url) {
    page.goto(url).catch(() => {});
    for (let i = 0; i < 300; ++i) {
        if (await page.evaluate(() => location.href).catch(() => '') === url)
            return page;
        await sleep(100);
    }
    throw new Error(`Firefox did not open ${url}`);
}

async function launchFirefox(hosts) {
    const gecko = manifest.browser_specific_settings.gecko.id;
    const uuid = randomUUID();
    const base = `moz-extension://${uuid}/`;
    // Firefox reads host manifests only under HOME.
    const home = { ...env, HOME: `${work}/home` };
    mkdirSync(home.HOME, { recursive: true });
    const browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath: '/usr/bin/firefox-esr',
        headless: true,
        env: home,
        // Without it, Firefox refuses to navigate a tab to an extension page
        // when driven remotely.
        args: ['--remote-allow-system-access'],
        extraPrefsFirefox: {
            'network.dns.localDomains': hosts.join(','),
            'network.proxy.type': 0,
            'extensions.webextensions.uuids': JSON.stringify({ [gecko]: uuid }),
        },
    });
    await browser.installExtension(extension);
    // A document of the extension's own that runs no script: the tests'
    // window into its API.
    const [first] = await browser.pages();
    const control = await arrive(first, `${base}icons/indicator-idle-16.png`);
    return {
        browser, name: 'firefox', base, installCommand: 'pellucin-host --install firefox',
        run: (fn, ...args) => control.evaluate(withApi(fn), args),
        openPage: async (path) => arrive(await browser.newPage(), base + path),
        installHost: () => {
            const said = execFileSync(hostProgram, ['--install', 'firefox'], { env: home, encoding: 'utf8' });
            const written = JSON.parse(readFileSync(`${home.HOME}/.mozilla/native-messaging-hosts/com.corvane.pellucin.json`, 'utf8'));
            return { said, allowed: written.allowed_extensions, expected: [gecko] };
        },
    };
}

export function launch(name, hosts) {
    if (name === 'firefox')
        return launchFirefox(hosts);
    return launchChromium(hosts);
}
