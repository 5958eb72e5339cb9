// Runs in every frame from the start: holds a form's POST until the
// extension has judged where it goes. The submission is stopped before the
// page's own listeners see it; when it may go, it is submitted again with
// the same button, and that second submission passes. It reports only the
// form's action URL; the answer, not the page, decides.
(() => {
    const api = globalThis.browser ?? globalThis.chrome;
    const released = new WeakSet();

    // The submit event comes at once, if at all: a form that no longer
    // validates sends nothing, and its next submission is asked about again.
    function send(form, submitter) {
        released.add(form);
        try {
            form.requestSubmit(submitter?.form === form ? submitter : null);
        } catch {
            // The form left the document meanwhile.
        } finally {
            released.delete(form);
        }
    }

    window.addEventListener('submit', (event) => {
        const form = event.target;
        if (!(form instanceof HTMLFormElement) || released.delete(form))
            return;
        const submitter = event.submitter ?? null;
        const method = submitter?.hasAttribute('formmethod') ? submitter.formMethod : form.method;
        const url = submitter?.hasAttribute('formaction') ? submitter.formAction : form.action;
        if (method.toLowerCase() !== 'post' || !/^https?:/i.test(url))
            return;
        event.preventDefault();
        event.stopImmediatePropagation();
        // Without the extension's background nothing judges it: it goes.
        api.runtime.sendMessage({ type: 'form', url }).then((answer) => {
            if (answer?.send)
                send(form, submitter);
        }, () => send(form, submitter));
    }, true);
})();
