// The settings are the user's one set (run under dbus-run-session, for a
// session bus of its own): while headless Chromium shows a page, `pellucin`
// changes the privacy level, and the tab's verdict follows, as `pellucin
// check` gives it at the new level; sounds switched on there are played (in
// the offscreen document); `pellucin cookies mode never` makes the browser
// itself refuse cookies. A level chosen in the popup is told on the bus.
// A session bus over tcp is left alone.
//
// Usage: node settings-test.mjs PELLUCIN_HOST PELLUCIN SOURCE_DIR SCREENSHOT_DIR
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { launchWithExtension } from './chromium.mjs';
import { env, fail, failures, pellucin, serveDemoWeb, sleep, storedResult, work } from './lib.mjs';

const pellucinSays = (...words) => execFileSync(pellucin, words, { env, encoding: 'utf8' });

// What the offscreen document played; nothing while there is none.
async function playedSounds(browser) {
    const target = browser.targets().find((t) => t.url().endsWith('/offscreen.html'));
    if (!target)
        return [];
    const session = await target.createCDPSession();
    const { result } = await session.send('Runtime.evaluate', { expression: 'globalThis.played ?? []', returnByValue: true });
    await session.detach();
    return result.value;
}

let demo;
let browser;
try {
    if (!process.env.DBUS_SESSION_BUS_ADDRESS)
        throw new Error('no session bus: run under dbus-run-session');
    demo = await serveDemoWeb();
    // An ad network whose policy fails more of the high level's rules than
    // of the medium's.
    const url = demo.pages.find((p) => /^http:\/\/ads\.example:\d+\/$/.test(p.url))?.url;
    if (!url)
        throw new Error(`the demo web has no ad network: ${JSON.stringify(demo.pages)}`);
    const resolve = demo.resolve.flatMap((entry) => ['--resolve', entry]);
    const rules = demo.resolve.map((entry) => `MAP ${entry.split(':')[0]} 127.0.0.1`);
    pellucinSays('prefs', 'level', 'medium');
    pellucinSays('settings', 'all-sounds', 'off');
    const opened = await launchWithExtension(rules);
    browser = opened.browser;
    const { worker } = opened;
    const page = await browser.newPage();
    const tabId = await worker.evaluate(() => chrome.tabs.query({ active: true, lastFocusedWindow: true }).then(([tab]) => tab.id));
    await page.goto(url, { waitUntil: 'load', timeout: 60000 });
    const before = await storedResult(worker, tabId, url);
    if (!before || before.error)
        throw new Error(`no verdict at the medium level: ${before?.error}`);
    if ((await playedSounds(browser)).length)
        fail(`sounds were played while they were switched off: ${await playedSounds(browser)}`);

    pellucinSays('prefs', 'level', 'high');
    const expected = JSON.parse(pellucinSays('check', url, '--json', ...resolve));
    if (JSON.stringify(expected.mismatches) === JSON.stringify(before.mismatches))
        throw new Error(`the high level finds what the medium found: ${JSON.stringify(expected.mismatches)}`);
    const after = await storedResult(worker, tabId, url, (r) => JSON.stringify(r.mismatches) !== JSON.stringify(before.mismatches));
    if (!after)
        fail(`the tab was not checked again when pellucin set the level: it still finds ${JSON.stringify(before.mismatches)}`);
    else if (JSON.stringify(after.mismatches) !== JSON.stringify(expected.mismatches) || after.verdict !== expected.verdict)
        fail(`the tab's new verdict ${after.verdict} ${JSON.stringify(after.mismatches)} is not pellucin check's ${expected.verdict} ${JSON.stringify(expected.mismatches)}`);

    pellucinSays('settings', 'all-sounds', 'on', 'unmatched-sound', 'on');
    let played = [];
    for (let i = 0; i < 100 && !played.includes('sound-231.wav'); ++i) {
        await sleep(100);
        played = await playedSounds(browser);
    }
    if (!played.includes('sound-231.wav'))
        fail(`switched on by pellucin, the unmatched page's sound was not played: [${played}]`);

    pellucinSays('cookies', 'mode', 'never');
    let setting = '';
    for (let i = 0; i < 100 && setting !== 'block'; ++i) {
        await sleep(100);
        ({ setting } = await worker.evaluate((primaryUrl) => chrome.contentSettings.cookies.get({ primaryUrl }), url));
    }
    if (setting !== 'block')
        fail(`after pellucin cookies mode never, the browser's cookie setting is "${setting}"`);

    // The other way: a level chosen in the popup is told on the bus, as
    // pellucin-browser hears it.
    const monitor = spawn('dbus-monitor', ['--session', "type='signal',interface='org.corvane.Pellucin'"], { env });
    let heard = '';
    monitor.stdout.on('data', (chunk) => { heard += chunk; });
    await sleep(500);
    const popup = await browser.newPage();
    await popup.goto(`chrome-extension://${opened.id}/popup.html?tab=${tabId}`);
    await popup.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    await popup.select('#level', 'low');
    for (let i = 0; i < 100 && !/int32 32802/.test(heard); ++i)
        await sleep(100);
    monitor.kill();
    if (!/int32 32802/.test(heard))
        fail(`the level chosen in the popup was not told on the session bus: ${heard.slice(-300)}`);

    // A session bus reached over the network is not used: telling the
    // others opens no internet socket.
    const traced = spawnSync('strace', ['-f', '-e', 'trace=socket', pellucin, 'prefs', 'level', 'medium'],
        { env: { ...env, DBUS_SESSION_BUS_ADDRESS: 'tcp:host=127.0.0.1,port=9' }, encoding: 'utf8' });
    if (traced.status !== 0 || /AF_INET/.test(traced.stderr))
        fail(`pellucin prefs with a session bus over tcp: status ${traced.status}, ${traced.stderr.split('\n').filter((l) => /socket\(/.test(l))}`);
    console.log('a level, sounds and a cookie choice set by pellucin reached the open browser');
} catch (error) {
    fail(String(error?.stack ?? error));
} finally {
    await browser?.close().catch(() => {});
    demo?.web.kill();
    rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? 'FAILED' : 'passed');
process.exit(failures.length ? 1 : 0);
