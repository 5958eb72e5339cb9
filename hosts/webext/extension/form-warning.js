// The warning before a form's post goes to a site whose policy is missing or
// does not match: the host's texts, Yes and No, the two boxes, and More Info
// with the policy's summary. Escape is No; an "&" in a text marks its access
// key.
const api = globalThis.browser ?? globalThis.chrome;

const form = Number(new URLSearchParams(location.search).get('form'));
const element = (id) => document.getElementById(id);

function label(target, text) {
    const at = text.indexOf('&');
    target.textContent = '';
    if (at < 0 || at + 1 >= text.length) {
        target.textContent = text;
        return;
    }
    const key = document.createElement('u');
    key.textContent = text[at + 1];
    target.append(text.slice(0, at), key, text.slice(at + 2));
    const control = target.closest('label')?.querySelector('input') ?? target;
    control.accessKey = text[at + 1].toLowerCase();
}

let answered = false;

async function close(choice) {
    if (answered)
        return;
    answered = true;
    const reply = await api.runtime.sendMessage({
        type: 'formAnswer', form, answer: choice, thisSite: element('this-site').checked, anySite: element('any-site').checked,
    });
    if (reply?.error) {
        element('status').textContent = `The choice could not be stored: ${reply.error}`;
        document.body.dataset.answered = 'failed';
        return;
    }
    document.body.dataset.answered = choice;
}

function showSummary(page) {
    const frame = element('summary');
    const button = element('more-info');
    if (page === null) {
        element('status').textContent = 'The policy summary is too long to show here.';
        return;
    }
    if (!frame.srcdoc)
        frame.srcdoc = page;
    frame.hidden = !frame.hidden;
    button.setAttribute('aria-expanded', String(!frame.hidden));
    if (!frame.hidden) {
        api.windows.getCurrent().then((current) => {
            if (current.type === 'popup' && current.height < 720)
                api.windows.update(current.id, { height: 720 });
        }).catch(() => {});
    }
}

const reply = await api.runtime.sendMessage({ type: 'formWarning', form });
if (reply?.error || !reply?.result) {
    element('sentence').textContent = reply?.error ?? 'This form is no longer waiting for an answer.';
    for (const id of ['yes', 'no', 'this-site', 'any-site'])
        element(id).disabled = true;
} else {
    const warning = reply.result;
    document.title = warning.caption;
    element('sentence').textContent = warning.sentence;
    element('destination').textContent = warning.destination;
    element('question').textContent = warning.question;
    label(element('this-site-text'), warning.thisSiteBox);
    label(element('any-site-text'), warning.anySiteBox);
    label(element('yes'), warning.yes);
    label(element('no'), warning.no);
    if (warning.moreInfo) {
        label(element('more-info'), warning.moreInfo);
        element('more-info').hidden = false;
        element('more-info').addEventListener('click', () => showSummary(warning.summary));
    }
    element('yes').addEventListener('click', () => close('continue'));
    element('no').addEventListener('click', () => close('cancel'));
    document.addEventListener('keydown', (event) => {
        if (event.key === 'Escape')
            close('cancel');
    });
    element('no').focus();
}
document.body.dataset.ready = 'true';
