// The policy summary of a tab's page ("?tab=ID"), as the desktop's summary
// window shows it, and the policy's source ("View source", or "#source");
// with "&item=URL", the policy of that embedded item.
const api = globalThis.browser ?? globalThis.chrome;

const query = new URLSearchParams(location.search);
const tab = Number(query.get('tab'));
// An embedded item's policy ("&item=URL"), or the page's.
const item = query.get('item');
const answer = await api.runtime.sendMessage(item === null ? { type: 'summary', tab } : { type: 'embedded', tab, action: 'summary', item });
const button = document.getElementById('view-source');
const frame = document.getElementById('page');
const source = document.getElementById('source');

function showSource(shown) {
    source.hidden = !shown;
    frame.hidden = shown;
    button.setAttribute('aria-expanded', String(shown));
    button.textContent = shown ? 'View summary' : 'View source';
}

if (answer?.error || !answer?.result) {
    document.getElementById('status').textContent = answer?.error ?? 'The summary could not be had.';
    button.disabled = true;
    frame.hidden = true;
} else {
    const { policy, page, source: text, sourceTruncated } = answer.result;
    document.getElementById('policy').textContent = policy;
    document.title = `Policy Summary: ${policy}`;
    frame.srcdoc = page;
    if (text === null)
        button.disabled = true;
    else
        source.textContent = sourceTruncated ? `${text}\n…` : text;
    button.addEventListener('click', () => showSource(source.hidden));
    showSource(location.hash === '#source' && text !== null);
}
document.body.dataset.ready = 'true';
