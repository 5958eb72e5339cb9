// The extension in a headless browser (Chromium or Firefox ESR), its native
// host installed into a temporary profile, on the demo web: each page's
// verdict, read from storage.session, is the one `pellucin check --json`
// gives; the toolbar title is the state and tooltip; a redirected navigation
// is judged where it landed; a screenshot of the popup.
//
// Usage: node extension-test.mjs PELLUCIN_HOST PELLUCIN SOURCE_DIR SCREENSHOT_DIR [chromium|firefox]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { launch } from './browsers.mjs';
import { browserName, cliCheck, compare, env, extension, fail, failures, hostProgram, pellucin, screenshots, serveDemoWeb, sleep, work } from './lib.mjs';

// A site of our own that redirects to a demo page, as a moved site does.
function serveRedirect(target) {
    const server = createServer((request, response) => {
        response.writeHead(302, { Location: target });
        response.end();
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function resultOf(driver, tabId, url) {
    for (let i = 0; i < 600; ++i) {
        const stored = await driver.run((api, key) => api.storage.session.get(key).then((all) => all[key]), `tab-${tabId}`);
        if (stored && stored.url === url)
            return stored;
        await sleep(100);
    }
    return null;
}

// The tab a page is in, found by an address no other tab has.
async function tabOf(driver, page) {
    const marker = `about:blank#pellucin-${Date.now()}`;
    await page.goto(marker);
    return driver.run((api, url) => api.tabs.query({}).then((tabs) => tabs.find((t) => t.url === url)?.id), marker);
}

// An extension page the browser opened by itself, once it is there.
async function pageAt(browser, part) {
    for (let i = 0; i < 300; ++i) {
        for (const page of await browser.pages()) {
            if ((await page.evaluate(() => location.href).catch(() => '')).includes(part))
                return page;
        }
        await sleep(100);
    }
    throw new Error(`no page at ${part}`);
}

let driver;
let demo;
let redirect;
try {
    const home = { ...env, HOME: `${work}/home` };
    execFileSync(hostProgram, ['--install', 'firefox'], { env: home });
    const firefoxManifest = `${work}/home/.mozilla/native-messaging-hosts/com.corvane.pellucin.json`;
    const gecko = JSON.parse(readFileSync(join(extension, 'manifest.json'), 'utf8')).browser_specific_settings.gecko.id;
    if (JSON.stringify(JSON.parse(readFileSync(firefoxManifest, 'utf8')).allowed_extensions) !== JSON.stringify([gecko]))
        fail(`the Firefox host manifest does not allow the extension ${gecko}`);
    execFileSync(hostProgram, ['--uninstall', 'firefox'], { env: home });
    if (existsSync(firefoxManifest))
        fail('--uninstall firefox left the host manifest');

    demo = await serveDemoWeb();
    if (demo.pages.length < 8)
        throw new Error(`the demo web did not start: ${JSON.stringify(demo.pages)}`);
    const hosts = demo.resolve.map((entry) => entry.split(':')[0]);
    const target = demo.pages.find((p) => p.url.includes('www.shop.example')).url;
    redirect = await serveRedirect(target);
    hosts.push('moved.example');

    driver = await launch(browserName, hosts);
    const { browser } = driver;
    const page = await browser.newPage();
    const tabId = await tabOf(driver, page);
    const titleOf = () => driver.run((api, tab) => api.action.getTitle({ tabId: tab }), tabId);
    // The tab's last result goes first, so that what is read is this visit's.
    const visit = async (url) => {
        await driver.run((api, key) => api.storage.session.remove(key), `tab-${tabId}`);
        await page.goto(url, { waitUntil: 'load', timeout: 60000 });
        return resultOf(driver, tabId, url);
    };

    const subresourceCookies = [];
    // Without the host the button says so; once it is installed, the next
    // navigation reaches it.
    const missing = await visit(target);
    const unreachable = await titleOf();
    if (!missing?.error || !unreachable.includes('could not be reached') || !unreachable.includes(driver.installCommand))
        fail(`without its host the button says "${unreachable}"`);
    const installed = driver.installHost();
    if (JSON.stringify(installed.allowed) !== JSON.stringify(installed.expected))
        fail(`the host manifest allows ${installed.allowed}, not the extension ${installed.expected}: ${installed.said}`);

    const checked = demo.pages.filter((p) => !/never finishes|pop-up/.test(p.what));
    for (const { url } of checked) {
        const got = await visit(url);
        if (compare(url, got, cliCheck(url, demo.resolve)))
            subresourceCookies.push(url);
        const title = await titleOf();
        if (got?.tooltip && !title.endsWith(got.tooltip))
            fail(`${url}: the button's title "${title}" does not end with the tooltip "${got.tooltip}"`);
    }

    const moved = `http://moved.example:${redirect.address().port}/`;
    const landed = await visit(moved);
    const expected = cliCheck(target, demo.resolve);
    if (!landed || landed.location !== target || landed.verdict !== expected.verdict || landed.policy !== expected.policy)
        fail(`the redirected navigation was not judged where it landed: ${JSON.stringify(landed)?.slice(0, 300)}`);

    await page.goto('about:blank');
    await sleep(500);
    const idle = await titleOf();
    if (idle !== 'Nothing to check on this page')
        fail(`a page that is not on the web shows "${idle}"`);

    await visit(target);
    const openPopup = async () => {
        const popup = await driver.openPage(`popup.html?tab=${tabId}`);
        await popup.setViewport({ width: 420, height: 460 });
        await popup.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
        return popup;
    };
    let popup = await openPopup();
    const popupText = await popup.evaluate(() => document.body.innerText);
    if (!popupText.includes('Policy Summary...') || !popupText.includes(expected.tooltip) || popupText.includes('Move Pellucin'))
        fail(`the popup does not show the tab's state and menu: ${popupText.slice(0, 300)}`);
    mkdirSync(screenshots, { recursive: true });
    // Chromium's keep the names they had before Firefox came.
    const shot = (name) => join(screenshots, driver.name === 'chromium' ? `webext-${name}.png` : `webext-${driver.name}-${name}.png`);
    const popupShot = shot('popup');
    await popup.screenshot({ path: popupShot });
    if (!subresourceCookies.some((url) => url.endsWith('/cookies.html')))
        fail('the cookie an image of the shop\'s cookie page sets was not observed');
    // Policy Summary opens the summary page for the tab, with its source.
    await popup.click('li[data-command="32787"] > span');
    const summary = await pageAt(browser, '/summary.html?tab=');
    await summary.setViewport({ width: 900, height: 700 });
    await summary.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    const shown = await summary.evaluate(() => ({
        policy: document.getElementById('policy').textContent, page: document.getElementById('page').srcdoc,
    }));
    if (shown.policy !== expected.policy || !/Example Shop/.test(shown.page))
        fail(`the summary page does not show the tab's policy: ${shown.policy} ${shown.page.slice(0, 200)}`);
    await sleep(500);
    await summary.screenshot({ path: shot('summary') });
    await summary.click('#view-source');
    const text = await summary.evaluate(() => document.getElementById('source').textContent);
    if (!/<POLICY\b/.test(text))
        fail(`View source does not show the policy's text: ${text.slice(0, 200)}`);

    // The level chosen in the popup is the one `pellucin prefs` shows.
    popup = await openPopup();
    await popup.select('#level', 'high');
    await popup.waitForFunction(() => document.getElementById('status').textContent.includes('high'), { timeout: 30000 });
    const prefs = execFileSync(pellucin, ['prefs'], { env, encoding: 'utf8' });
    if (!prefs.includes('Privacy level: high'))
        fail(`the level chosen in the popup is not what pellucin prefs shows: ${prefs.split('\n')[0]}`);
    console.log(`${driver.name}: ${checked.length} demo pages judged as pellucin check judges them (${subresourceCookies} with an image's cookie besides); popup in ${popupShot}`);
} catch (error) {
    fail(String(error?.stack ?? error));
} finally {
    await driver?.browser.close().catch(() => {});
    demo?.web.kill();
    redirect?.close();
    rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? 'FAILED' : 'passed');
process.exit(failures.length ? 1 : 0);
