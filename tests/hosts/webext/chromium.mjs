// Headless Chromium with the extension loaded and its host installed into
// the test's own profile.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { env, extension, hostProgram, work } from './lib.mjs';

// The extension's id follows from the key in its manifest.
export function extensionId() {
    const manifest = JSON.parse(readFileSync(join(extension, 'manifest.json'), 'utf8'));
    const digest = createHash('sha256').update(Buffer.from(manifest.key, 'base64')).digest('hex').slice(0, 32);
    return [...digest].map((c) => String.fromCharCode(97 + parseInt(c, 16))).join('');
}

// The browser, and the extension's service worker once it runs; a test of
// several browsers gives each its profile and environment, a test that
// first sees the extension without its host installs the host later, and a
// test may add switches of its own.
// A busy machine may attach to the worker before the extension's API is
// bound in it.
async function readyWorker(target) {
    const worker = await target.worker();
    for (let attempt = 0; attempt < 100; ++attempt) {
        if (await worker.evaluate(() => typeof chrome !== 'undefined' && !!chrome.tabs).catch(() => false))
            return worker;
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error('the extension\'s service worker never got its API');
}

export async function launchWithExtension(resolverRules = [],
    { profile = `${work}/profile`, browserEnv = env, withHost = true, args = [] } = {}) {
    mkdirSync(profile, { recursive: true });
    if (withHost)
        execFileSync(hostProgram, ['--install', 'chromium', '--user-data-dir', profile], { env: browserEnv });
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        userDataDir: profile,
        env: browserEnv,
        ignoreDefaultArgs: ['--disable-extensions'],
        args: [`--load-extension=${extension}`, `--disable-extensions-except=${extension}`, '--no-sandbox',
            '--disable-features=DisableLoadExtensionCommandLineSwitch', '--no-first-run',
            ...(resolverRules.length ? [`--host-resolver-rules=${resolverRules.join(', ')}`] : []), ...args],
    });
    const id = extensionId();
    const target = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().startsWith(`chrome-extension://${id}/`),
        { timeout: 30000 });
    return { browser, worker: await readyWorker(target), id, profile };
}
