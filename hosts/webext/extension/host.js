// The native host, pellucin-host: requests by id, answered in any order,
// and the host's own requests to fetch a document, which the extension
// answers through the browser's network.
import { api } from './browser.js';
import { fetchForHost } from './fetcher.js';

const HOST_NAME = 'com.corvane.pellucin';

export class HostUnreachable extends Error {}

export class Host {
    constructor() {
        this.port = null;
        this.next = 1;
        this.waiting = new Map();
        this.fetches = new Map();
        // Called when another program changed the user's settings.
        this.settingsChanged = null;
    }

    // Connects on first use, and again after the host went away.
    connect() {
        if (this.port)
            return this.port;
        const port = api.runtime.connectNative(HOST_NAME);
        port.onMessage.addListener((message) => this.received(message));
        port.onDisconnect.addListener(() => this.lost(port));
        this.port = port;
        return port;
    }

    lost(port) {
        if (this.port !== port)
            return;
        this.port = null;
        const cause = api.runtime.lastError?.message ?? 'the native host ended';
        for (const { reject } of this.waiting.values())
            reject(new HostUnreachable(cause));
        this.waiting.clear();
        for (const controller of this.fetches.values())
            controller.abort();
        this.fetches.clear();
    }

    // The answer's envelope: result and what goes with it; raises the
    // host's error.
    request(message) {
        const id = this.next++;
        let port;
        try {
            port = this.connect();
        } catch (error) {
            return Promise.reject(new HostUnreachable(String(error)));
        }
        return new Promise((resolve, reject) => {
            this.waiting.set(id, { resolve, reject });
            try {
                port.postMessage({ ...message, id });
            } catch (error) {
                this.waiting.delete(id);
                reject(new HostUnreachable(String(error)));
            }
        });
    }

    received(message) {
        if (message.type === 'fetch') {
            this.fetch(message);
            return;
        }
        if (message.type === 'settings-changed') {
            this.settingsChanged?.();
            return;
        }
        if (message.type === 'abort') {
            this.fetches.get(message.fetch)?.abort();
            return;
        }
        const waiting = this.waiting.get(message.id);
        if (!waiting)
            return;
        this.waiting.delete(message.id);
        if ('error' in message)
            waiting.reject(new Error(message.error));
        else
            waiting.resolve(message);
    }

    async fetch(request) {
        const controller = new AbortController();
        this.fetches.set(request.fetch, controller);
        const answer = await fetchForHost(request, controller);
        if (this.fetches.delete(request.fetch) && this.port)
            this.port.postMessage({ type: 'fetched', fetch: request.fetch, ...answer });
    }
}
