// "Privacy Preference Settings" as a page: the host holds the dialog and its
// logic; the page draws what each answer says the dialog shows and sends
// what the user does. Enter is OK, Escape is Cancel.
import { api, ask, labelled, showMessages } from './page.js';

const form = document.getElementById('settings');
const levels = new Map();
const boxes = new Map();
let busy = Promise.resolve();
// Requests not yet answered: "data-busy" tells a test when the page is settled.
let pending = 0;

function build(texts) {
    document.title = texts.caption;
    document.getElementById('caption').textContent = texts.caption;
    document.getElementById('intro').textContent = texts.intro;
    document.getElementById('prompt').textContent = texts.prompt;
    texts.levels.forEach(({ word, label }, index) => {
        const radio = Object.assign(document.createElement('input'), { type: 'radio', name: 'level', value: word });
        radio.addEventListener('change', () => send({ action: 'level', level: index + 1 }));
        const wrap = document.createElement('label');
        wrap.append(radio, ' ');
        labelled(wrap, label);
        levels.set(word, radio);
        document.getElementById('levels').append(wrap);
    });
    let group;
    for (const { id, text, group: title, question } of texts.boxes) {
        if (title) {
            group = document.createElement('fieldset');
            group.append(Object.assign(document.createElement('legend'), { textContent: title }));
            document.getElementById('boxes').append(group);
        }
        if (question)
            group.append(Object.assign(document.createElement('p'), { className: 'question', textContent: question }));
        const box = Object.assign(document.createElement('input'), { type: 'checkbox', value: id });
        box.addEventListener('change', () => send({ action: 'box', box: id }));
        const wrap = document.createElement('label');
        wrap.append(box, ' ', text);
        boxes.set(id, box);
        group.append(wrap);
    }
}

// What the dialog shows now.
function show(state) {
    for (const [word, radio] of levels)
        radio.checked = word === state.level;
    levels.get('imported').disabled = !state.importedEnabled;
    for (const [id, box] of boxes) {
        box.checked = state.checked.includes(id);
        box.disabled = !state.boxesEnabled;
    }
}

function download({ name, text }) {
    const link = Object.assign(document.createElement('a'), { href: URL.createObjectURL(new Blob([text], { type: 'application/xml' })), download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function closed(how) {
    form.inert = true;
    document.body.dataset.closed = how;
    window.close();
}

// One request at a time, in the order the user acted; a failed request
// shows its cause and the dialog as the host still has it.
function send(request) {
    document.body.dataset.busy = String(++pending > 0);
    busy = busy.then(async () => {
        const status = document.getElementById('status');
        try {
            const state = await ask({ type: 'privacy', ...request });
            status.textContent = '';
            if (state.level)
                show(state);
            if (state.export)
                download(state.export);
            await showMessages(state.messages);
            if (state.closed)
                closed(state.closed);
        } catch (error) {
            status.textContent = error.message;
        }
        document.body.dataset.busy = String(--pending > 0);
    });
    return busy;
}

const file = document.getElementById('file');
file.addEventListener('change', async () => {
    const [chosen] = file.files;
    file.value = '';
    if (!chosen)
        return;
    if (chosen.size > 16 * 1024 * 1024) {
        document.getElementById('status').textContent = `${chosen.name} is larger than 16 MiB.`;
        return;
    }
    send({ action: 'import', text: await chosen.text() });
});

form.addEventListener('submit', (event) => {
    event.preventDefault();
    send({ action: 'ok' });
});
document.addEventListener('keydown', (event) => {
    if (document.getElementById('message').open || event.defaultPrevented)
        return;
    if (event.key === 'Escape') {
        event.preventDefault();
        send({ action: 'cancel' });
    } else if (event.key === 'Enter' && ['checkbox', 'radio'].includes(event.target.type)) {
        event.preventDefault();
        form.requestSubmit();
    }
});

for (const [id, label] of [['help', '&Help'], ['import', 'I&mport Settings'], ['export', 'E&xport Settings']])
    labelled(document.getElementById(id), label);
document.getElementById('cancel').addEventListener('click', () => send({ action: 'cancel' }));
document.getElementById('export').addEventListener('click', () => send({ action: 'export' }));
document.getElementById('import').addEventListener('click', () => file.click());
document.getElementById('help').addEventListener('click', () => api.tabs.create({ url: api.runtime.getURL('help.html?topic=help-privacypreferencesettings.html') }));

try {
    const state = await ask({ type: 'privacy', action: 'open' });
    build(state.texts);
    show(state);
    levels.get(state.level)?.focus();
} catch (error) {
    document.getElementById('status').textContent = error.message;
    form.inert = true;
}
document.body.dataset.ready = 'true';
