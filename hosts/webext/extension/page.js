// What the extension's pages share: asking the background, labels with
// their access keys, and message boxes.
export const api = globalThis.browser ?? globalThis.chrome;

// The host's answer to a page's request: its result, or the error raised.
export async function ask(message) {
    const answer = await api.runtime.sendMessage(message);
    if (!answer || answer.error)
        throw new Error(answer?.error ?? 'the extension did not answer');
    return answer.result;
}

// "&Low" as "Low" with its access key underlined and given to `element`.
export function labelled(element, text) {
    const at = text.search(/&[^&]/);
    if (at < 0) {
        element.append(text);
        return element;
    }
    const key = document.createElement('u');
    key.textContent = text[at + 1];
    element.append(text.slice(0, at), key, text.slice(at + 2));
    const control = element.control ?? element;
    control.accessKey = text[at + 1].toLowerCase();
    return element;
}

// The message boxes one after another, each closed by OK, Enter or Escape.
export async function showMessages(messages) {
    const box = document.getElementById('message');
    for (const { text, caption, icon } of messages ?? []) {
        box.className = icon;
        box.querySelector('h2').textContent = caption;
        box.querySelector('p').textContent = text;
        box.showModal();
        box.querySelector('button').focus();
        await new Promise((resolve) => box.addEventListener('close', resolve, { once: true }));
    }
}
