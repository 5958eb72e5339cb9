// A document the host asked for, fetched as the user's browser would reach
// it (its proxy, certificates and name resolution), but without the user's
// cookies or cache: credentials omitted, no cache, redirects followed, at
// most 16 MiB read, by the host's deadline.
const MAX_BODY = 16 * 1024 * 1024;

function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
}

function headerText(response) {
    let text = `HTTP/1.1 ${response.status} ${response.statusText}\r\n`;
    for (const [name, value] of response.headers)
        text += `${name}: ${value}\r\n`;
    return text;
}

// The first `limit` bytes, and whether there were more.
async function readBody(response, limit) {
    const reader = response.body.getReader();
    const chunks = [];
    let length = 0;
    let more = false;
    for (;;) {
        const { done, value } = await reader.read();
        if (done)
            break;
        if (length + value.length > limit) {
            chunks.push(value.subarray(0, limit - length));
            length = limit;
            more = true;
            reader.cancel();
            break;
        }
        chunks.push(value);
        length += value.length;
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
    }
    return { bytes, more };
}

export async function fetchForHost(request, controller) {
    const timer = setTimeout(() => controller.abort(), Math.max(0, request.timeoutMs));
    try {
        const response = await fetch(request.url, {
            credentials: 'omit', cache: 'no-store', redirect: 'follow', signal: controller.signal,
        });
        const limit = Math.min(request.maxBody, MAX_BODY);
        const { bytes, more } = request.body && response.body ? await readBody(response, limit) : { bytes: new Uint8Array(0), more: false };
        return {
            status: response.status, location: response.url, headers: headerText(response),
            p3p: response.headers.get('p3p'), contentType: response.headers.get('content-type'),
            body64: base64(bytes), more,
        };
    } catch (error) {
        return { failure: controller.signal.aborted ? 'timed out' : String(error.message ?? error) };
    } finally {
        clearTimeout(timer);
    }
}
